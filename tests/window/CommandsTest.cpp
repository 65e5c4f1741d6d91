// The nine commands, driven through the real buttons, dialogs and boxes.
#include <gtest/gtest.h>

#include "../logic/CodePageGuard.h"
#include "../logic/TestFiles.h"
#include "WindowTesting.h"
#include "logic/Platform.h"

namespace wksbind::testing {
namespace {

// Clicks the real buttons of the main window with scripted answers for the dialogs, then checks
// the boxes shown, the list, the output text and the bytes on disk. A typical test writes a small
// ini into the scratch folder, loads it with OpenAndRead, clicks a command and examines the
// SeenDialog records that come back in order of appearance. Answers must be listed in the order in
// which the boxes open, so a save takes the file or cancel answer first and an Ok after it. The
// list hook and the shell recorder keep their state in globals, because plain Windows callbacks
// carry no object; their tests set that state before use.
const char kTwoWorkstations[] =
    "[001A2B3C4D5E]\r\nIpAddr=192.168.0.9\r\n[001A2B3C4D5F]\r\nIpAddr=192.168.0.10\r\n";
const char16_t kRow9[] = u"192.168.0.9 00-1A-2B-3C-4D-5E";
const char16_t kRow10[] = u"192.168.0.10 00-1A-2B-3C-4D-5F";

class CommandsTest : public Form1Test {
  protected:
    // The code page is checked before the base SetUp opens anything. A failed ASSERT leaves this
    // function at once, and googletest then skips the test body, so no byte comparison runs under
    // another code page.
    void SetUp() override {
        // The saved bytes below are those of the Chinese code page.
        ASSERT_EQ(platform::AnsiCodePage(), 936u) << "run under LANG=zh_CN.UTF-8";
        Form1Test::SetUp();
    }

    // Returns the path, so the result can go straight into Answer::File or OpenAndRead. A test
    // that loads two files gives each its own name.
    std::u16string Ini(const char* bytes, std::u16string_view name = u"wks.ini") {
        return folder_.Write(name, bytes);
    }

    // Checks the whole outward form of a message box. The owner must be the form's window, since a
    // box owned by another window would leave the form open to input while it is shown.
    void ExpectBox(const SeenDialog& box, std::u16string_view text, std::u16string_view caption,
                   UINT icon) {
        EXPECT_TRUE(box.messageBox);
        EXPECT_EQ(box.text, text);
        EXPECT_EQ(box.caption, caption);
        EXPECT_EQ(box.icon, icon);
        EXPECT_TRUE(box.okOnly);
        EXPECT_EQ(box.owner, FormHandle());
    }

    // Error boxes carry the application title as caption, unlike the commands' own notices, whose
    // captions are fixed words passed to ExpectBox.
    void ExpectErrorBox(const SeenDialog& box, std::u16string_view text) {
        ExpectBox(box, text, app_->Title(), MB_ICONERROR);
    }

    // googletest builds a new fixture object for each test, so each test has a ScratchFolder of
    // its own.
    ScratchFolder folder_;
};

TEST_F(CommandsTest, OpenShowsTheIniDialogAndPutsTheChosenPathInThePathBox) {
    const std::u16string path = Ini(kTwoWorkstations);
    const auto seen = Click(Form().Button1, {Answer::File(path)});
    // ASSERT rather than EXPECT: the lines below index seen[0], which would be undefined behaviour
    // on an empty vector.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FALSE(seen[0].messageBox);
    EXPECT_EQ(seen[0].caption, u"打开锐起配置文件WKS.INI");
    EXPECT_EQ(seen[0].fileName, u"");
    EXPECT_EQ(seen[0].fileTypes, u"配置文件(*.ini)");
    EXPECT_EQ(seen[0].owner, FormHandle());
    EXPECT_FALSE(seen[0].readOnlyBoxShown);
    EXPECT_TRUE(seen[0].sizable);
    EXPECT_EQ(Form().Edit1->Text(), path);
    EXPECT_TRUE(Form().Button2->Enabled());
}

// Cancels twice, from the empty state and after a choice. A cancel that cleared the path box or
// disabled the read button would pass the first half and fail only the second.
TEST_F(CommandsTest, CancelledOpenChangesNothingEvenAfterAnEarlierChoice) {
    Click(Form().Button1, {Answer::Cancel()});
    EXPECT_EQ(Form().Edit1->Text(), u"");
    EXPECT_FALSE(Form().Button2->Enabled());

    const std::u16string path = Ini(kTwoWorkstations);
    Click(Form().Button1, {Answer::File(path)});
    const auto seen = Click(Form().Button1, {Answer::Cancel()});
    EXPECT_EQ(seen[0].fileName, u"");  // the file name starts empty each time
    EXPECT_EQ(Form().Edit1->Text(), path);
    EXPECT_TRUE(Form().Button2->Enabled());
}

TEST_F(CommandsTest, DisabledReadButtonIgnoresClicks) {
    Click(Form().Button2);
    EXPECT_EQ(Form().ListBox1->Count(), 0);
    EXPECT_FALSE(Form().Button2->Enabled());
}

TEST_F(CommandsTest, ReadFillsTheListInFileOrderWithTheSummaryLine) {
    // Empty means that no box came up: a successful read reports through the output text alone.
    EXPECT_TRUE(OpenAndRead(Ini(kTwoWorkstations)).empty());
    EXPECT_EQ(Form().ListBox1->Items(), (Lines{kRow9, kRow10}));
    EXPECT_EQ(Form().Memo1->GetLines(), Lines{u"共读出2条记录"});
    EXPECT_TRUE(Form().Button1->Enabled());
    EXPECT_TRUE(Form().Button2->Enabled());
}

TEST_F(CommandsTest, ReadOfAFileWithoutWorkstationsLeavesListAndTextEmpty) {
    OpenAndRead(Ini(kTwoWorkstations, u"first.ini"));
    // The first read leaves two rows and a summary, so this one shows that both are cleared. A
    // section that is no workstation adds no row, and with no rows the summary line is left out
    // too, instead of giving a count of 0.
    OpenAndRead(Ini("[general]\r\nName=server\r\n", u"empty.ini"));
    EXPECT_EQ(Form().ListBox1->Count(), 0);
    EXPECT_EQ(Form().Memo1->Text(), u"");
}

TEST_F(CommandsTest, SecondReadReplacesTheListAndKeepsDuplicates) {
    OpenAndRead(Ini(kTwoWorkstations, u"first.ini"));
    // The two sections are identical, yet both become rows and both are counted, so the summary
    // says 2.
    OpenAndRead(Ini("[AABBCCDDEEFF]\r\nIpAddr=10.0.0.1\r\n[AABBCCDDEEFF]\r\nIpAddr=10.0.0.1\r\n",
                    u"second.ini"));
    EXPECT_EQ(Form().ListBox1->Items(),
              (Lines{u"10.0.0.1 AA-BB-CC-DD-EE-FF", u"10.0.0.1 AA-BB-CC-DD-EE-FF"}));
    EXPECT_EQ(Form().Memo1->GetLines(), Lines{u"共读出2条记录"});
}

TEST_F(CommandsTest, FailedReadShowsTheOpenFailureAndKeepsListTextAndButtons) {
    OpenAndRead(Ini(kTwoWorkstations));
    Click(Form().Button4, {Answer::Ok()});
    // The arp script takes the place of the summary before the failing read. It is text that a
    // read would not produce, so any clearing or rewriting by the failed read shows up below.
    const Lines script = Form().Memo1->GetLines();

    const std::u16string missing = folder_.Path(u"missing.ini");
    const auto seen = OpenAndRead(missing, {Answer::Ok()});
    // The path box keeps the missing path although the read failed.
    EXPECT_EQ(Form().Edit1->Text(), missing);
    ASSERT_EQ(seen.size(), 1u);
    const std::u16string prefix = u"Cannot open file \"" + missing + u"\". ";
    EXPECT_EQ(seen[0].text.substr(0, prefix.size()), prefix) << U8(seen[0].text);
    EXPECT_EQ(seen[0].text.back(), u'.');
    // The box's own text is passed in, so this call checks the caption, icon, button and owner.
    // The wording was compared above by its prefix and final period, because the part between them
    // is not fixed here.
    ExpectErrorBox(seen[0], seen[0].text);

    EXPECT_EQ(Form().ListBox1->Items(), (Lines{kRow9, kRow10}));
    EXPECT_EQ(Form().Memo1->GetLines(), script);
    EXPECT_TRUE(Form().Button1->Enabled());
    EXPECT_TRUE(Form().Button2->Enabled());
    // The window goes on taking commands.
    EXPECT_TRUE(OpenAndRead(Ini(kTwoWorkstations)).empty());
    EXPECT_EQ(Form().Memo1->GetLines(), Lines{u"共读出2条记录"});
}

// A list control that refuses rows once it holds `limit` of them.
WNDPROC gListProc = nullptr;
// Declared as LRESULT so that it compares directly with the answer to LB_GETCOUNT.
LRESULT gListLimit = 0;
// Asks the list's own procedure for the count before each LB_ADDSTRING. With a limit of 1 the
// first row sees 0 >= 1 and goes through; the second sees 1 >= 1 and gets LB_ERRSPACE without
// reaching the list. All other messages pass unchanged.
LRESULT CALLBACK RefusingList(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == LB_ADDSTRING && CallWindowProcW(gListProc, hwnd, LB_GETCOUNT, 0, 0) >= gListLimit) {
        return LB_ERRSPACE;
    }
    return CallWindowProcW(gListProc, hwnd, msg, wParam, lParam);
}

TEST_F(CommandsTest, RefusedRowEndsTheReadWithUnableToInsertALine) {
    Form().Memo1->SetLines({u"before"});
    gListLimit = 1;
    // SetWindowLongPtrW returns the procedure it replaces. The hook needs that value to pass
    // messages on, and the test needs it to undo the hook.
    gListProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
        Form().ListBox1->Handle(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RefusingList)));
    const auto seen = OpenAndRead(Ini(kTwoWorkstations), {Answer::Ok()});
    // Unhooked before the first ASSERT, which may leave the test early; the later reads of the
    // list and the closing of the form then run on the list's own procedure.
    SetWindowLongPtrW(Form().ListBox1->Handle(), GWLP_WNDPROC,
                      reinterpret_cast<LONG_PTR>(gListProc));
    ASSERT_EQ(seen.size(), 1u);
    ExpectErrorBox(seen[0], u"Unable to insert a line.");
    EXPECT_EQ(Form().ListBox1->Items(), Lines{kRow9});
    // Unlike a file that cannot be opened, a refused row costs the earlier text: "before" is gone,
    // and no summary stands in its place. The rows added up to the refusal stay.
    EXPECT_EQ(Form().Memo1->Text(), u"");
    EXPECT_TRUE(Form().Button1->Enabled());
    EXPECT_TRUE(Form().Button2->Enabled());
}

TEST_F(CommandsTest, ArpBatchReplacesTheTextAndConfirms) {
    OpenAndRead(Ini(kTwoWorkstations));
    const auto seen = Click(Form().Button4, {Answer::Ok()});
    ASSERT_EQ(seen.size(), 1u);
    ExpectBox(seen[0], u"生成arp -s绑定MAC地址格式文本完成!", u"提示", MB_ICONINFORMATION);
    EXPECT_EQ(Form().Memo1->GetLines(),
              (Lines{u"@echo off", u"arp.exe -d", u"arp.exe -s 192.168.0.9 00-1A-2B-3C-4D-5E",
                     u"arp.exe -s 192.168.0.10 00-1A-2B-3C-4D-5F", u"exit"}));
}

TEST_F(CommandsTest, ArpBatchOfAnEmptyListShowsNoBox) {
    Form().Memo1->SetLines({u"old"});
    EXPECT_TRUE(Click(Form().Button4).empty());
    // Without rows only the two opening lines are written. The closing "exit" and the confirmation
    // appear only when the list has something to bind.
    EXPECT_EQ(Form().Memo1->GetLines(), (Lines{u"@echo off", u"arp.exe -d"}));
}

TEST_F(CommandsTest, RouterListReplacesTheTextAndConfirms) {
    OpenAndRead(Ini(kTwoWorkstations));
    Click(Form().Button3);  // sorted: the list's present order is used
    const auto seen = Click(Form().Button6, {Answer::Ok()});
    ASSERT_EQ(seen.size(), 1u);
    ExpectBox(seen[0], u"生成飞鱼星路由器绑定MAC地址格式文本完成!", u"提示", MB_ICONINFORMATION);
    EXPECT_EQ(Form().Memo1->GetLines(),
              (Lines{u"192.168.0.10 00:1A:2B:3C:4D:5F", u"192.168.0.9 00:1A:2B:3C:4D:5E"}));
}

TEST_F(CommandsTest, RouterListOfAnEmptyListClearsTheTextWithoutABox) {
    Form().Memo1->SetLines({u"old"});
    EXPECT_TRUE(Click(Form().Button6).empty());
    EXPECT_EQ(Form().Memo1->Text(), u"");
}

TEST_F(CommandsTest, SaveBatchWritesTheTextAndConfirmsWithThePath) {
    OpenAndRead(Ini(kTwoWorkstations));
    Click(Form().Button4, {Answer::Ok()});
    const std::u16string target = folder_.Path(u"MACIP.BAT");
    // Two answers for two boxes: the first fills the save dialog, the second closes the
    // confirmation.
    const auto seen = Click(Form().Button7, {Answer::File(target), Answer::Ok()});
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_FALSE(seen[0].messageBox);
    EXPECT_EQ(seen[0].caption, u"保存为批处理文件");
    EXPECT_EQ(seen[0].fileName, u"MACIP.BAT");
    EXPECT_EQ(seen[0].fileTypes, u"批处理文件(*.bat)");
    EXPECT_EQ(seen[0].owner, FormHandle());
    EXPECT_FALSE(seen[0].readOnlyBoxShown);
    ExpectBox(seen[1], u"文件保存到 " + target + u" 完毕!", u"保存完成", MB_ICONINFORMATION);
    // Compared byte for byte: each line, the last included, ends in CR LF.
    EXPECT_EQ(ReadBytes(target),
              "@echo off\r\narp.exe -d\r\narp.exe -s 192.168.0.9 00-1A-2B-3C-4D-5E\r\n"
              "arp.exe -s 192.168.0.10 00-1A-2B-3C-4D-5F\r\nexit\r\n");
}

// cmd.exe takes a mark EF BB BF for part of the batch's first command, so
// "@echo off" would fail: under UTF-8 only the text save begins with one.
TEST_F(CommandsTest, UnderUtf8TheBatchSaveHasNoMarkAndTheTextSaveHasOne) {
    // Created after SetUp, which insists on page 936, and kept to the end of the test, so that the
    // read and both saves run under UTF-8.
    const CodePageGuard utf8(65001);
    OpenAndRead(Ini(kTwoWorkstations));
    Click(Form().Button4, {Answer::Ok()});
    const std::string batch =
        "@echo off\r\narp.exe -d\r\narp.exe -s 192.168.0.9 00-1A-2B-3C-4D-5E\r\n"
        "arp.exe -s 192.168.0.10 00-1A-2B-3C-4D-5F\r\nexit\r\n";
    const std::u16string asBatch = folder_.Path(u"MACIP.BAT"), asText = folder_.Path(u"MACIP.TXT");
    Click(Form().Button7, {Answer::File(asBatch), Answer::Ok()});
    Click(Form().Button8, {Answer::File(asText), Answer::Ok()});
    EXPECT_EQ(ReadBytes(asBatch), batch);
    EXPECT_EQ(ReadBytes(asText), "\xEF\xBB\xBF" + batch);
}

TEST_F(CommandsTest, SaveRightAfterAReadWritesOnlyTheSummaryLine) {
    // Nothing is generated after the read, so the output text holds just the summary. The save
    // takes that text and not the rows of the list.
    OpenAndRead(Ini(kTwoWorkstations));
    const std::u16string target = folder_.Path(u"summary.txt");
    const auto seen = Click(Form().Button8, {Answer::File(target), Answer::Ok()});
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].caption, u"保存为文本文件");
    EXPECT_EQ(seen[0].fileName, u"MACIP.TXT");
    EXPECT_EQ(seen[0].fileTypes, u"文本文件(*.TXT)");
    // 共读出2条记录 in code page 936.
    EXPECT_EQ(ReadBytes(target),
              "\xB9\xB2\xB6\xC1\xB3\xF6"
              "2\xCC\xF5\xBC\xC7\xC2\xBC\r\n");
}

TEST_F(CommandsTest, SavingAnEmptyTextWritesAnEmptyFile) {
    const std::u16string target = folder_.Path(u"empty.txt");
    const auto seen = Click(Form().Button8, {Answer::File(target), Answer::Ok()});
    ASSERT_EQ(seen.size(), 2u);
    ExpectBox(seen[1], u"文件保存到 " + target + u" 完毕!", u"保存完成", MB_ICONINFORMATION);
    // Asked separately from the content: saving nothing must still create the file.
    EXPECT_TRUE(Exists(target));
    EXPECT_EQ(ReadBytes(target), "");
}

TEST_F(CommandsTest, SaveReplacesAnExistingFileWithoutAskingAndAddsNoExtension) {
    Form().Memo1->SetLines({u"new"});
    const std::u16string existing = folder_.Write(u"old.bat", "old content\r\n");
    auto seen = Click(Form().Button7, {Answer::File(existing), Answer::Ok()});
    // Exactly two boxes, the save dialog and the confirmation; a question about replacing the file
    // would be a third.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(ReadBytes(existing), "new\r\n");

    // The chosen name is used as it stands. "bindings" has no extension, and the check below makes
    // sure that no "bindings.bat" appears beside it.
    const std::u16string bare = folder_.Path(u"bindings");
    seen = Click(Form().Button7, {Answer::File(bare), Answer::Ok()});
    ASSERT_EQ(seen.size(), 2u);
    ExpectBox(seen[1], u"文件保存到 " + bare + u" 完毕!", u"保存完成", MB_ICONINFORMATION);
    EXPECT_EQ(ReadBytes(bare), "new\r\n");
    EXPECT_FALSE(Exists(bare + u".bat"));
}

TEST_F(CommandsTest, CancelledSaveSaysNothingWasSavedWithTheErrorIcon) {
    Form().Memo1->SetLines({u"text"});
    for (ui::TButton* button : {Form().Button7, Form().Button8}) {
        const auto seen = Click(button, {Answer::Cancel(), Answer::Ok()});
        ASSERT_EQ(seen.size(), 2u);
        ExpectBox(seen[1], u"没有保存文件", u"提示", MB_ICONERROR);
    }
    // Nothing else writes to the folder in this test, so an empty listing after both rounds proves
    // that neither cancelled save left a file behind.
    EXPECT_EQ(folder_.Listing(), u"");
}

TEST_F(CommandsTest, EachSaveDialogShowsOnlyItsOwnSettings) {
    // Text, batch, then text again: a caption, name or filter left over from one dialog would show
    // in the next, in either direction. Index 0 of each result is the file dialog; index 1 is the
    // notice after the cancel.
    const auto text = Click(Form().Button8, {Answer::Cancel(), Answer::Ok()});
    const auto batch = Click(Form().Button7, {Answer::Cancel(), Answer::Ok()});
    const auto textAgain = Click(Form().Button8, {Answer::Cancel(), Answer::Ok()});
    EXPECT_EQ(batch[0].caption, u"保存为批处理文件");
    EXPECT_EQ(batch[0].fileName, u"MACIP.BAT");
    EXPECT_EQ(batch[0].fileTypes, u"批处理文件(*.bat)");
    for (const auto& seen : {text, textAgain}) {
        EXPECT_EQ(seen[0].caption, u"保存为文本文件");
        EXPECT_EQ(seen[0].fileName, u"MACIP.TXT");
        EXPECT_EQ(seen[0].fileTypes, u"文本文件(*.TXT)");
    }
}

TEST_F(CommandsTest, FailedSaveShowsTheCreateFailureAndNoConfirmation) {
    Form().Memo1->SetLines({u"text"});
    const std::u16string target = folder_.Write(u"locked.txt", "kept\r\n");
    // Share mode 0 refuses any other opening of the file while this handle lives, which makes the
    // save fail on a file that plainly exists.
    HANDLE lock = CreateFileW(reinterpret_cast<const wchar_t*>(target.c_str()), GENERIC_READ, 0,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    const auto seen = Click(Form().Button8, {Answer::File(target), Answer::Ok()});
    // Closed before the first ASSERT, so that an early return cannot leak the handle, and before
    // ReadBytes, which the lock would keep out as well.
    CloseHandle(lock);
    ASSERT_EQ(seen.size(), 2u);
    const std::u16string prefix = u"Cannot create file \"" + target + u"\". ";
    EXPECT_EQ(seen[1].text.substr(0, prefix.size()), prefix) << U8(seen[1].text);
    // As with the failed read, this checks the frame of the box; the wording was compared by
    // prefix just above.
    ExpectErrorBox(seen[1], seen[1].text);
    EXPECT_EQ(ReadBytes(target), "kept\r\n");
    EXPECT_EQ(Form().Memo1->GetLines(), Lines{u"text"});
}

// What the last shell call received. The defaults differ from what the test expects, for example
// -1 for show and false for the null flags, so a call that never happened cannot pass for a
// correct one.
struct ShellCall {
    int calls = 0;
    HWND owner = nullptr;
    std::u16string operation, file;
    bool nullParameters = false, nullDirectory = false;
    INT show = -1;
};
ShellCall gShell;

// Copies the strings, because the caller's pointers need not outlive the call. It answers
// SE_ERR_NOASSOC, which ShellExecute uses for a failure, so the test also shows that a page that
// does not open brings up no box.
HINSTANCE WINAPI RecordShellCall(HWND owner, LPCWSTR operation, LPCWSTR file, LPCWSTR parameters,
                                 LPCWSTR directory, INT show) {
    ++gShell.calls;
    gShell.owner = owner;
    gShell.operation = reinterpret_cast<const char16_t*>(operation);
    gShell.file = reinterpret_cast<const char16_t*>(file);
    gShell.nullParameters = parameters == nullptr;
    gShell.nullDirectory = directory == nullptr;
    gShell.show = show;
    return reinterpret_cast<HINSTANCE>(SE_ERR_NOASSOC);  // the shell could not open it
}

TEST_F(CommandsTest, DonateAsksTheShellToOpenTheAuthorPageAndShowsNothing) {
    gShell = {};
    Form().ShellExecute = &RecordShellCall;
    EXPECT_TRUE(Click(Form().Button9).empty());
    EXPECT_EQ(gShell.calls, 1);
    // The owner here is the application's window and not the form, unlike the message boxes.
    EXPECT_EQ(gShell.owner, app_->Handle());
    EXPECT_EQ(gShell.operation, u"Open");
    EXPECT_EQ(gShell.file, reinterpret_cast<const char16_t*>(kDonationAddress));
    // "/Author.html" has 12 characters, so this looks at the last part of the address alone.
    EXPECT_EQ(gShell.file.substr(gShell.file.size() - 12), u"/Author.html");
    EXPECT_TRUE(gShell.nullParameters);
    EXPECT_TRUE(gShell.nullDirectory);
    EXPECT_EQ(gShell.show, SW_SHOWNORMAL);
}

}  // namespace
}  // namespace wksbind::testing
