// The console, the command line and what the program leaves between runs, from outside.
#include <gmock/gmock.h>
#include <sys/wait.h>

#include <csignal>
#include <regex>
#include <string>
#include <vector>

#include "paths.h"
#include "process.h"
#include "session.h"
#include "twin/console/words.h"

namespace {

using testing::AllOf;
using testing::Contains;
using testing::ContainsRegex;
using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;
using testing::StartsWith;

const std::vector<std::string> kQuiet = {"--quiet"};

TEST(TwinConsole, AnswersInTheAgreedForms) {
    const auto run = Camera().run(
        "# a remark\n\n   \nset x.k two  words \nget x.k\r\nset x.empty\nget x.empty\nget x.none\n"
        "keys x.\nexpect x.k two  words \nexpect x.empty\nset image.cam1.sharpness 7\n"
        "keys image.camN.s\nwait x.k now 0.25\nrun 0.75\nexpect x.k other\nexpect x.none absent\n"
        "quit\nget x.k",
        kQuiet);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "");
    EXPECT_THAT(
        run.answers,
        ElementsAre("x.k two  words ", "x.empty ", "x.none absent", "x.empty ", "x.k two  words ",
                    "2 keys", "ok", "ok", "image.camN.sharpness 7", "1 keys",
                    "timeout, x.k is two  words  (line 14)", "FAIL x.k is two  words  (line 16)",
                    "FAIL x.none is absent (line 17)"));
}

TEST(TwinWords, AWaitsValueMayBeQuotedAndALastNumberIsItsLimit) {
    struct Case {
        const char* text;
        const char* value;
        const char* limit;
    };
    const Case cases[] = {
        {"stop", "stop", nullptr},
        {" stop  2.5 ", "stop", "2.5"},
        {"two  words 3", "two  words", "3"},
        {"5", "5", nullptr},
        {"5 6", "5", "6"},
        {"\"\"", "", nullptr},
        {"\"a 5\"", "a 5", nullptr},
        {"\"a 5\" 8", "a 5", "8"},
        {"\" a \"", " a ", nullptr},
        {"\"\"a\" 9\"", "\"a\" 9", nullptr},
        {"\"a", "\"a", nullptr},
        {"\"", "\"", nullptr},
        {"stop -1", "stop", "-1"},
        {"stop 1x", "stop 1x", nullptr},
    };
    for (const Case& row : cases) {
        const auto awaited = twin::readAwaited(row.text);
        ASSERT_TRUE(awaited) << row.text;
        EXPECT_EQ(awaited->value, row.value) << row.text;
        EXPECT_EQ(awaited->limit.value_or("none"), row.limit == nullptr ? "none" : row.limit)
            << row.text;
    }
    EXPECT_FALSE(twin::readAwaited("  "));
}

TEST(TwinConsole, HugeTextsAndNulBytesAreAnsweredToo) {
    const auto run =
        Camera().run("set " + std::string(128, 'k') + " v\nset k " + std::string(128, 'v') +
                         "\nset k " + std::string(100'000, 'v') + std::string("\nget a\0b\n", 9),
                     kQuiet);
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.answers, ElementsAre(HasSubstr("error key of 128 bytes"),
                                         HasSubstr("error value of 128 bytes"),
                                         HasSubstr("line too long"), HasSubstr("NUL byte")));
}

TEST(TwinConsole, ASignalFromInsideOrOutsideReachesTheDaemonsHandler) {
    const std::pair<const char*, int> signals[] = {
        {"TERM", SIGTERM}, {"INT", SIGINT}, {"QUIT", SIGQUIT}};
    for (const auto& [name, number] : signals) {
        const auto run = Camera().run(std::string("run 0.5\nsignal ") + name + "\nget x");
        EXPECT_EQ(run.status, 1);
        EXPECT_THAT(run.output, EndsWith("\n0.500000 act signal " + std::string(name) +
                                         "\n0.500000 log Exit kestrel sigstop\n"
                                         "# kestrel-twin end 0.500000\n"));
        Process talk({kTwinProgram, "--trace"});
        talk.readTo("ChackPowerOffStatus");
        talk.signal(number);
        // While it waits for input, and only then, nothing follows the line.
        EXPECT_THAT(talk.waitForEnd(),
                    ContainsRegex(" log Exit kestrel sigstop\n# kestrel-twin end [0-9.]+\n$"));
        EXPECT_EQ(talk.status, 1);
    }
}

TEST(TwinConsole, AnswersBeforeItWaitsAndTakesALastLineWithoutEnd) {
    Process talk({kTwinProgram, "--quiet"});
    talk.write("get x\n");
    talk.readTo("= x absent\n");
    talk.write("set x 1\nexp");
    talk.write("ect x 2");
    EXPECT_EQ(talk.finish(), "= x absent\n= FAIL x is 1 (line 3)\n");
    EXPECT_EQ(talk.status, 1);
}

TEST(TwinConsole, AScriptMayBeAFileAndMayEndWithItsFirstFailure) {
    const Camera camera;
    const auto script = [&](const std::string& text) {
        camera.write("/script", text);
        return camera.pathOf("/script");
    };
    const std::string path = script("get x\n# a remark\nexpect x 1\nget x\n");
    const auto whole = camera.run("get y", {"--quiet", path});
    EXPECT_EQ(whole.status, 1);
    EXPECT_THAT(whole.answers, ElementsAre("x absent", "FAIL x is absent (line 3)", "x absent"));
    const auto ended = camera.run("", {"--quiet", "--stop-on-error", path});
    EXPECT_EQ(ended.status, 1);
    EXPECT_THAT(ended.answers, ElementsAre("x absent", "FAIL x is absent (line 3)"));
    for (const char* const useless : {"/none", "/mnt"}) {
        const auto run = camera.run("", {"--quiet", camera.pathOf(useless)});
        EXPECT_EQ(run.status, 1) << useless;
        EXPECT_THAT(linesOf(run.errors), ElementsAre(StartsWith("kestrel-twin: "))) << useless;
    }
}

TEST(TwinConsole, OutputThatCannotBeWrittenIsAFailure) {
    const Camera camera;
    const std::string path = camera.pathOf("/errors");
    camera.write("/errors", "");
    const std::string command =
        std::string("echo get x | '") + kTwinProgram + "' --quiet >/dev/full 2>'" + path + "'";
    EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 1);
    EXPECT_THAT(camera.read("/errors").value_or(""), HasSubstr("standard output: No space left"));
}

TEST(TwinConsoleRealClock, AWaitCountsFromTheSetHoweverLateItComes) {
    const Camera camera(Positions{});
    Process talk({kTwinProgram, "--state", camera.pathOf("/.."), "--clock", "real", "--speed",
                  "100", "--trace"});
    talk.write("set lens.camN.zoom a:1200\n");
    talk.readTo(" bus lens.camN.position_zoom 1200\n");
    talk.write(
        "get lens.camN.zoomstatus\nwait lens.camN.position_zoom 1200 0\n"
        "wait lens.camN.position_zoom 1200 0\n");
    EXPECT_THAT(talk.finish(), ContainsRegex("\n= ok [0-9.]*\n(.*\n)*= timeout, .*\n"));
    EXPECT_EQ(talk.status, 1);
}

TEST(TwinConsoleRealClock, TheFirstCommandWaitsUntilTheDaemonHearsIt) {
    Camera camera(Positions{});
    camera.fault("mcu main version 0001");  // the start-up's update takes seconds
    const auto run = camera.run("set lens.camN.zoom a:1200\nwait lens.camN.zoomstatus stop",
                                {"--clock", "real", "--speed", "20", "--trace"});
    EXPECT_EQ(run.status, 0) << run.output;
}

TEST(TwinCommandLine, RefusesWhatItDoesNotKnowInOneLine) {
    const std::string url = "', accepted: mqtt://HOST[:PORT] or mqtts://HOST[:PORT]";
    const std::string broker = "--mqtt mqtt://localhost ";
    const std::string head = broker + "--name a ";
    const std::pair<std::string, std::string> cases[] = {
        {"--fast", "accepted"},
        {"--clock wall", "accepted"},
        {"--clock=wall", "accepted"},
        {"--speed 2", "accepted"},
        {"--clock real --speed 0", "accepted"},
        {"--clock real --speed nan", "accepted"},
        {"--lens-type 1e1", "accepted"},
        {"--mount floor", "accepted"},
        {"--mount", "accepted"},
        {"--seed -1", "accepted"},
        {"--seed 18446744073709551616", "accepted"},
        {"script.txt second.txt", "accepted"},
        {"--trace=3", "accepted"},
        {"--page 65536", "--page '65536', accepted: --page [ADDRESS:]PORT"},
        {"--page :80", "--page ':80', accepted"},
        {"--mqtt http://localhost", "--mqtt 'http://localhost" + url},
        {"--mqtt mqtt://", "--mqtt 'mqtt://" + url},
        {"--mqtt mqtt://[::1", "--mqtt 'mqtt://[::1" + url},
        {"--mqtt mqtt://user:word@localhost", "--mqtt 'mqtt://user:word@localhost" + url},
        {"--mqtt mqtt://localhost:65536", "--mqtt 'mqtt://localhost:65536" + url},
        {broker, "--mqtt needs the head's name, accepted: --name NAME"},
        {broker + "--name a/b", "--name 'a/b', accepted: at most 64 letters, digits and any of . "},
        {broker + "--base a//b", "_ -, with / between"},
        {broker + "--families lens,,x", "--families 'lens,,x', accepted: names with commas betwe"},
        {head + "--mqtt-ca /etc/passwd", "certificates are accepted with --mqtt mqtts://HOST only"},
        {head + "--mqtt-ca /no/file", "--mqtt-ca '/no/file', accepted: a file that can be read"},
        {head + "--mqtt-key /etc/passwd", "--mqtt-cert and --mqtt-key are accepted together only"},
        {head + "--mqtt-password-file /etc/passwd", "is accepted with --mqtt-user only"},
        {head + "--clock virtual", "--mqtt is accepted with --clock real only"},
        {"--name a", "--name is accepted with --mqtt only"},
        {"--replay /dev/null --quiet", "--quiet is not accepted with --replay: "},
        {"--replay /dev/null --page 0 --clock virtual", "--clock virtual is not accepted with --"},
        {"--replay /dev/null --compare --clock real", "--compare is accepted with the virtual cl"},
    };
    for (const auto& [options, says] : cases) {
        std::vector<std::string> program = wordsOf(options);
        program.insert(program.begin(), kTwinProgram);
        Process twin(program);
        EXPECT_THAT(linesOf(twin.finish()),
                    ElementsAre(AllOf(StartsWith("kestrel-twin: "), HasSubstr(says))))
            << options;
        EXPECT_EQ(twin.status, 2) << options;
    }
    for (const char* const option : {"--help", "--version"}) {
        const auto run = Camera().run("fly", {option});
        EXPECT_EQ(run.status, 0) << option;
        EXPECT_THAT(run.output, HasSubstr("kestrel-twin")) << option;
    }
}

TEST(TwinTrace, EveryLineHasItsFormAndTwoRunsAreEqual) {
    const auto run = [](const char* seed) {
        return Camera().run(
            "run 1\nset lens.camN.pan l:10\nset lens.camN.zoom a:900\nrun 2\nset demo.ptz.action "
            "T9999\nset lens.camN.pan s\nrun 3\nset x.k a\x01z\nhead",
            {"--trace", "--seed", seed});
    };
    const auto first = run("7");
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(first.output, run("7").output);
    EXPECT_NE(first.output, run("8").output);
    const std::regex form(
        R"(= .*|# kestrel-twin \S.*|\d+\.\d{6} (cmd|act|bus|mcu|i2c|log|head) \S.*)");
    const auto lines = linesOf(first.output);
    EXPECT_GT(lines.size(), 50U);
    for (const std::string& line : lines) {
        EXPECT_TRUE(std::regex_match(line, form)) << line;
    }
    EXPECT_THAT(lines, Contains("6.000000 cmd x.k a\\x01z"));
    EXPECT_THAT(lines, Contains("0.000000 log Lens Type: FL4_10"));
    EXPECT_THAT(linesOf(Camera().run("", {"--clock", "virtual"}).output),
                Contains("Lens Type: FL4_10"));
    EXPECT_EQ(Camera().run("get x", kQuiet).output, "= x absent\n");
}

TEST(TwinFaults, FilesStayAsTheyAreWhileUnwritableAndAreEmptiedWhileTheDiskIsFull) {
    for (const bool full : {false, true}) {
        const Camera camera(Positions{});
        const auto run =
            camera.run(std::string("run 1\nfault ") + (full ? "disk-full" : "files-unwritable") +
                       "\nset lens.camN.zoom a:1300\nwait lens.camN.zoomstatus stop\nrun 2\nhead");
        EXPECT_EQ(run.head()["zoom"]["position"], 1300);
        const std::string content = camera.read(kPositionFile).value_or("none");
        EXPECT_TRUE(full ? content.empty() : wordOf(content, 13) == 1000);
        // The fault is part of the camera: it holds until it is cleared.
        camera.run("fault clear\nset lens.camN.zoom r:10\nrun 30");
        EXPECT_EQ(camera.read(kPositionFile).value_or("").size(), 120U);
    }
}

}  // namespace
