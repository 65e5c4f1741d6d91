// wksbind-cli speaks the user's language: Chinese to a Chinese user, in the
// character set the user's system expects, and otherwise the English it has
// always written, byte for byte. The expected texts are golden files in
// fixtures/messages (<case>.en.txt, <case>.zh_CN.txt, UTF-8); when a message
// changes, its golden files change with it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "../logic/TestFiles.h"
#include "CliProcess.h"
#include "logic/Utf.h"

namespace wksbind {
namespace {

using testing::CliOutcome;
using testing::ReadBytes;
using testing::ScratchFolder;

std::string Fixture(const std::string& name) {
    return std::string(WKSBIND_CLI_FIXTURES) + "/" + name;
}

std::string Golden(const std::string& name, const std::string& language) {
    return ReadBytes(Utf8ToUtf16(Fixture("messages/" + name + "." + language + ".txt")));
}

// One run whose messages are compared with a golden file.
struct MessageCase {
    const char* name;               // of the golden files
    std::vector<std::string> args;  // fixtures named by their file name
    int status;
    bool onStandardOutput;  // else standard error
};

const MessageCase kMessageCases[] = {
    {"help", {"--help"}, 0, true},
    {"usage-error", {"--sort", "nope", "typical.ini"}, 2, false},
    {"check", {"--check", "problems.ini"}, 3, false},
    {"left-out", {"--format", "ethers", "one-ip-many-macs.ini"}, 3, false},
};

std::vector<std::u16string> Arguments(const MessageCase& c) {
    std::vector<std::u16string> args;
    for (const std::string& arg : c.args) {
        const bool fixture = arg.size() > 4 && arg.compare(arg.size() - 4, 4, ".ini") == 0;
        args.push_back(fixture ? testing::HostPath(Fixture(arg)) : Utf8ToUtf16(arg));
    }
    return args;
}

#ifndef _WIN32

std::vector<std::string> PosixArguments(const MessageCase& c) {
    std::vector<std::string> args;
    for (const std::u16string& arg : Arguments(c)) args.push_back(Utf16ToUtf8(arg));
    return args;
}

// The locale's variables, the golden files' language, and the character set
// the locale writes in.
struct LocaleCase {
    std::vector<std::string> environment;
    const char* language;
    const char* charset;
};

const LocaleCase kLocales[] = {
    {{"LC_ALL=C"}, "en", "UTF-8"},
    {{"LC_ALL=POSIX"}, "en", "UTF-8"},
    {{}, "en", "UTF-8"},
    {{"LANG=C.UTF-8"}, "en", "UTF-8"},
    {{"LANG=en_US.UTF-8"}, "en", "UTF-8"},
    // gettext takes LANGUAGE only where a locale other than C is set.
    {{"LANG=C", "LANGUAGE=zh_CN"}, "en", "UTF-8"},
    {{"LANG=zh_CN.UTF-8", "LC_MESSAGES=en_US.UTF-8"}, "en", "UTF-8"},
    {{"LC_ALL=zh_CN.UTF-8"}, "zh_CN", "UTF-8"},
    {{"LANG=zh_CN.UTF-8"}, "zh_CN", "UTF-8"},
    {{"LC_ALL=zh_CN.GBK"}, "zh_CN", "GBK"},
    {{"LANG=en_US.UTF-8", "LC_MESSAGES=zh_CN.UTF-8"}, "zh_CN", "UTF-8"},
};

std::string Shown(const std::vector<std::string>& environment) {
    std::string shown = "environment:";
    for (const std::string& variable : environment) shown += " " + variable;
    return shown;
}

// The gateway's own messages (Linux): --apply's refusals, which need no
// interface of the host's but "lo", reading standard input from a fixture.
struct GatewayMessageCase {
    MessageCase run;
    const char* input;  // the fixture on standard input
};

const GatewayMessageCase kGatewayMessageCases[] = {
    {{"no-interface", {"--apply", "wksbind-no0", "typical.ini"}, 1, false}, nullptr},
    {{"nothing-to-apply", {"--apply", "lo", "-"}, 1, false}, "empty.ini"},
    {{"nothing-fits", {"--apply", "lo", "-"}, 1, false}, "typical.ini"},
};

void ExpectGolden(const LocaleCase& locale, const MessageCase& c, const char* input = nullptr) {
    SCOPED_TRACE(c.name);
    const ScratchFolder scratch;
    const CliOutcome outcome =
        testing::RunCliProcessWith(locale.environment, PosixArguments(c), scratch.Root().native(),
                                   {}, input != nullptr ? Fixture(input) : std::string());
    EXPECT_EQ(outcome.status, c.status);
    const std::string expected =
        testing::InCharset(Golden(c.name, locale.language), locale.charset);
    EXPECT_EQ(c.onStandardOutput ? outcome.out : outcome.err, expected);
    if (c.onStandardOutput) {
        EXPECT_EQ(outcome.err, "");
    }
}

TEST(CliLanguage, EachLocaleGetsItsLanguageInItsCharacterSet) {
    for (const LocaleCase& locale : kLocales) {
        SCOPED_TRACE(Shown(locale.environment));
        for (const MessageCase& c : kMessageCases) ExpectGolden(locale, c);
        for (const GatewayMessageCase& c : kGatewayMessageCases)
            ExpectGolden(locale, c.run, c.input);
    }
}

// A GBK file read under a UTF-8 locale without --codepage: its Chinese texts
// do not decode, and one line says which code page to try (in file order,
// held for --check, --apply); nowhere else.
TEST(CliLanguage, GbkFileUnderUtf8GetsOneLineOnTheCodePage) {
    const ScratchFolder scratch;
    const std::string gbk = Fixture("chinese-gbk.ini");
    const struct {
        std::vector<std::string> environment;
        std::vector<std::string> args;
        const char* golden;  // of the hint's language; nullptr: no hint
    } cases[] = {
        {{"LC_ALL=C.UTF-8"}, {"--format", "list", gbk}, "en"},
        {{"LC_ALL=zh_CN.UTF-8"}, {"--format", "list", gbk}, "zh_CN"},
        {{"LC_ALL=zh_CN.UTF-8"}, {"--check", "--format", "list", gbk}, "zh_CN"},
        {{"LC_ALL=zh_CN.UTF-8"}, {"--format", "ethers", gbk}, "zh_CN"},
        {{"LC_ALL=zh_CN.UTF-8"}, {"--apply", "lo", gbk}, "zh_CN"},
        {{"LC_ALL=zh_CN.UTF-8"}, {"--codepage", "936", "--format", "list", gbk}, nullptr},
        {{"LC_ALL=zh_CN.UTF-8"}, {"--codepage", "65001", "--format", "list", gbk}, nullptr},
        {{"LC_ALL=zh_CN.GBK"}, {"--format", "list", gbk}, nullptr},
        {{"LC_ALL=C"}, {"--format", "list", gbk}, nullptr},
        {{"LC_ALL=zh_CN.UTF-8"}, {"--check", Fixture("gateway-utf8.ini")}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Shown(c.environment) + " " + c.args[c.args.size() - 2]);
        const CliOutcome outcome =
            testing::RunCliProcessWith(c.environment, c.args, scratch.Root().native());
        const std::string hintLine =
            c.golden != nullptr ? Golden("gbk-hint", c.golden) : Golden("gbk-hint", "zh_CN");
        const size_t first = outcome.err.find(hintLine);
        if (c.golden == nullptr) {
            EXPECT_EQ(first, std::string::npos) << outcome.err;
            EXPECT_EQ(outcome.err.find(Golden("gbk-hint", "en")), std::string::npos);
            continue;
        }
        EXPECT_EQ(first, 0u) << outcome.err;  // before any report of the file's bindings
        EXPECT_EQ(outcome.err.find(hintLine, first + 1), std::string::npos) << "said twice";
    }
}

// Every failure the program can show, in Chinese and in the locale's set:
// the file that cannot be opened, the file that cannot be made, standard
// output that takes no bytes.
TEST(CliLanguage, FailuresAreShownInChinese) {
    const ScratchFolder scratch;
    const std::string folder = scratch.Root().native();
    const std::string missing = folder + "/没有.ini";
    const std::string badTarget = folder + "/没有/结果.bat";
    for (const char* charset : {"UTF-8", "GBK"}) {
        SCOPED_TRACE(charset);
        const std::vector<std::string> environment{std::string("LC_ALL=zh_CN.") + charset};
        const auto local = [&](const std::string& utf8) {
            return testing::InCharset(utf8, charset);
        };
        const CliOutcome notOpened =
            testing::RunCliProcessWith(environment, {local(missing)}, folder);
        EXPECT_EQ(notOpened.status, 1);
        EXPECT_THAT(notOpened.err,
                    ::testing::StartsWith(local("无法打开文件 \"" + missing + "\"。")));
        EXPECT_THAT(notOpened.err, ::testing::EndsWith(local("。\n")));

        const CliOutcome notCreated = testing::RunCliProcessWith(
            environment, {"-o", local(badTarget), Fixture("typical.ini")}, folder);
        EXPECT_EQ(notCreated.status, 1);
        EXPECT_THAT(notCreated.err,
                    ::testing::StartsWith(local("无法创建文件 \"" + badTarget + "\"。")));

        const CliOutcome notWritten = testing::RunCliProcessWith(
            environment, {"--format", "list", Fixture("typical.ini")}, folder, "/dev/full");
        EXPECT_EQ(notWritten.status, 1);
        EXPECT_EQ(notWritten.err, local("数据写入出错。\n"));

        const CliOutcome folderAsInput =
            testing::RunCliProcessWith(environment, {"-"}, folder, {}, folder);
        EXPECT_EQ(folderAsInput.status, 1);
        EXPECT_THAT(folderAsInput.err, ::testing::StartsWith(local("无法打开标准输入。")));
    }
    const CliOutcome folderAsInput =
        testing::RunCliProcessWith({"LC_ALL=C"}, {"-"}, folder, {}, folder);
    EXPECT_EQ(folderAsInput.err, "Cannot open standard input. Is a directory.\n");
    const CliOutcome english =
        testing::RunCliProcessWith({"LC_ALL=C"}, {"--help"}, folder, "/dev/full");
    EXPECT_EQ(english.err, "Stream write error.\n");
}

#else

// Windows: the language is the user's UI language, which Wine takes from
// LC_MESSAGES (or LC_ALL); ctest runs this suite under each and names the
// one to expect in WKSBIND_EXPECTED_LANGUAGE. Messages to a file are in the
// console's code page (MessageBytes).
std::string ExpectedLanguage() {
    const char* language = std::getenv("WKSBIND_EXPECTED_LANGUAGE");
    return language != nullptr ? language : "en";
}

TEST(CliLanguage, MessagesFollowTheUserInterfaceLanguage) {
    const ScratchFolder scratch;
    for (const MessageCase& c : kMessageCases) {
        SCOPED_TRACE(c.name);
        const CliOutcome outcome = testing::RunCliProcess(Arguments(c), scratch);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(c.onStandardOutput ? outcome.out : outcome.err,
                  testing::MessageBytes(Utf8ToUtf16(Golden(c.name, ExpectedLanguage()))));
    }
}

TEST(CliLanguage, FailuresFollowTheUserInterfaceLanguage) {
    const ScratchFolder scratch;
    const std::u16string missing = scratch.Path(u"没有.ini");
    const CliOutcome outcome = testing::RunCliProcess({missing}, scratch);
    EXPECT_EQ(outcome.status, 1);
    const std::string pattern =
        ExpectedLanguage() == "zh_CN" ? "无法打开文件 \"%\"。" : "Cannot open file \"%\". ";
    const size_t at = pattern.find('%');
    const std::u16string begins = Utf8ToUtf16(pattern.substr(0, at)) + missing +
                                  Utf8ToUtf16(pattern.substr(at + 1));
    EXPECT_THAT(outcome.err, ::testing::StartsWith(testing::MessageBytes(begins)));
    // One full stop, also behind a system reason that ends in its own.
    if (ExpectedLanguage() == "zh_CN") {
        EXPECT_THAT(outcome.err, ::testing::EndsWith(testing::MessageBytes(u"。\n")));
        EXPECT_THAT(outcome.err,
                    ::testing::Not(::testing::EndsWith(testing::MessageBytes(u"。。\n"))));
    }
}

#endif

}  // namespace
}  // namespace wksbind
