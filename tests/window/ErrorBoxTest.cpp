// The application title and the application-wide error box.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "WindowTesting.h"
#include "logic/Failure.h"

namespace wksbind::testing {
namespace {

// Checks how the application title is formed from the program's path, how a failure message gets
// its closing period, and how an exception thrown in a button handler ends in a message box. The
// first two are table tests of free functions and need no window. The fixture then gives Button3 a
// handler that throws, clicks it and examines the box, where both rules meet: the title is the
// caption, and the message is closed by the period rule.
TEST(ApplicationTitle, IsTheNameBeforeItsFirstDotWithTheRestInLowerCase) {
    const struct {
        const char16_t* path;
        const char16_t* title;
    } cases[] = {
        {u"C:\\Tools\\SAMPLE.EXE", u"Sample"},
        {u"C:\\Tools\\my.tool.exe", u"my"},
        {u"C:\\Program Files\\WksBind\\WksBind.exe", u"Wksbind"},
        {u"D:\\a.b\\NoExtension", u"Noextension"},  // dots in folders do not count
        {u"\\\\server\\share\\ÄBC.EXE", u"Äbc"},
        {u"C:\\x\\.hidden.exe", u""},
        {u"C:\\x\\Q.exe", u"Q"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ui::ApplicationTitle(c.path), c.title) << U8(c.path);
    }
}

TEST(FailureText, AppendsAPeriodOnlyAfterCharactersAboveIt) {
    // The last character decides: a code above U+002E gets a period. "?" (U+003F) and ":" (U+003A)
    // therefore do, while "!" (U+0021), ")" (U+0029), "," and "-" do not. An empty message stays
    // empty.
    const struct {
        const char16_t* message;
        const char16_t* text;
    } cases[] = {
        {u"Stream write error", u"Stream write error."},
        {u"Version 2", u"Version 2."},
        {u"Why?", u"Why?."},
        {u"Path:", u"Path:."},
        {u"读取失败", u"读取失败."},
        {u"读取失败。", u"读取失败。."},  // U+3002 lies above "."
        {u"Done.", u"Done."},
        {u"Done!", u"Done!"},
        {u"(see above)", u"(see above)"},
        {u"a,", u"a,"},
        {u"a-", u"a-"},
        {u"a ", u"a "},
        {u"a/", u"a/."},  // "/" is U+002F
        {u"", u""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FailureText(c.message), c.text) << U8(c.message);
    }
}

class ErrorBoxTest : public Form1Test {
  protected:
    // Makes Button3 fail with the exception that `raise` throws, clicks it
    // and returns the one box shown.
    template <class Raise>
    SeenDialog FailingClick(Raise raise) {
        // The handler keeps its own copy of `raise`, because it stays on the button after this
        // function returns, until the next call replaces it.
        Form().Button3->OnClick = [raise](ui::TControl*) { raise(); };
        const auto seen = Click(Form().Button3, {Answer::Ok()});
        return seen.empty() ? SeenDialog{} : seen[0];
    }
};

TEST_F(ErrorBoxTest, ShowsTheFailureWithTheTitleAsCaptionAndTheErrorIcon) {
    EXPECT_EQ(app_->Title(), u"window_tests");  // the first character stays as it stood
    const SeenDialog box = FailingClick([] { throw Failure(u"Cannot open file \"C:\\x\". Gone"); });
    EXPECT_TRUE(box.messageBox);
    EXPECT_EQ(box.text, u"Cannot open file \"C:\\x\". Gone.");
    EXPECT_EQ(box.caption, u"window_tests");
    EXPECT_EQ(box.icon, MB_ICONERROR);
    EXPECT_TRUE(box.okOnly);
    EXPECT_EQ(box.owner, FormHandle());
}

TEST_F(ErrorBoxTest, EveryKindOfFailureEndsInTheBoxAndTheWindowGoesOn) {
    // Covers a standard exception with fixed wording, the program's own Failure, another standard
    // exception and a thrown int, which has no message at all and gets a general one.
    EXPECT_EQ(FailingClick([] { throw std::bad_alloc(); }).text, u"Out of memory.");
    EXPECT_EQ(FailingClick([] { throw Failure(u""); }).text, u"");
    EXPECT_EQ(FailingClick([] { throw Failure(u"完成!"); }).text, u"完成!");
    EXPECT_EQ(FailingClick([] { throw std::runtime_error("plain"); }).text, u"plain.");
    EXPECT_EQ(FailingClick([] { throw 42; }).text, u"Unknown failure.");
    EXPECT_TRUE(IsWindow(FormHandle()));

    // Every enabled button still works afterwards.
    Form().Memo1->SetLines({u"x"});
    // The list is empty, so this command clears the text and shows no box.
    EXPECT_TRUE(Click(Form().Button6).empty());
    EXPECT_EQ(Form().Memo1->Text(), u"");
}

TEST_F(ErrorBoxTest, FocusReturnsToWhereItWasAfterTheBox) {
    SetFocus(Form().Button3->Handle());
    FailingClick([] { throw Failure(u"x"); });
    // Lets messages that are still queued after the box run before the focus is read.
    PumpMessages();
    EXPECT_EQ(GetFocus(), Form().Button3->Handle());
}

}  // namespace
}  // namespace wksbind::testing
