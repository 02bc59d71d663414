/*
 * Exercises the main window's file-name fields on a WindowFixture: dropped files, selection on
 * focus, byte round-trips through WindowView, and the Browse and hidden settings commands. Dialogs
 * are answered from inside a ModalWatcher callback, which fills the non-native QFileDialog's
 * "fileNameEdit" line edit and accepts or rejects. The fixture supplies controls(), window,
 * path(), patienceMs and the messages the window would have shown.
 */
#include "FileNameField.h"
#include "SystemClock.h"
#include "TransferProgress.h"
#include "WindowFixture.h"
#include "WindowView.h"

#include <QAction>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QUrl>

namespace korvel::testing {
namespace {

using FileChoice = WindowFixture;

// What a file manager delivers when files are dropped on `target`.
void drop(QWidget* target, QMimeData* data) {
    // Sends the enter event and then the drop, both at the widget's centre with a copy action,
    // directly to the target rather than through a real drag.
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent dropped(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropped);
}

TEST_F(FileChoice, DropOfThreeFilesLeavesTheLastOneEvenDuringADownload) {
    const auto& c = controls();
    for (const bool enabled : {true, false}) { // the busy arrangement disables the field
        c.text11->setEnabled(enabled);
        c.text11->setText("/fw/old.eep");
        QMimeData files;
        files.setUrls({QUrl::fromLocalFile("/fw/one.eep"), QUrl::fromLocalFile("/fw/two.eep"),
                       QUrl::fromLocalFile("/fw/three.eep")});
        // Three local files arrive in one drop and only the last one's path is kept, whether or
        // not the field is enabled.
        drop(c.text11, &files);
        EXPECT_EQ(c.text11->text(), "/fw/three.eep") << "enabled " << enabled;

        // A drop that carries only text and no URLs must leave the name from the previous drop in
        // place.
        QMimeData text;
        text.setText("not a file");
        drop(c.text11, &text);
        EXPECT_EQ(c.text11->text(), "/fw/three.eep") << "other data is ignored";
    }
}

// Qt selects on Tab by itself; the fields do it for any way the focus comes.
TEST_F(FileChoice, FocusSelectsTheWholeNameInTheApplicationAndEepromFieldsOnly) {
    const auto& c = controls();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), patienceMs));
    // Focus is first moved to command3 so that the field gains focus anew, and OtherFocusReason
    // keeps Qt's own Tab selection out of the result.
    auto selectionOnFocus = [&](FileNameField* field) {
        c.command3->setFocus();
        field->setText("/fw/old-name.hex");
        field->setFocus(Qt::OtherFocusReason);
        return field->selectedText();
    };
    EXPECT_EQ(selectionOnFocus(c.text1), "/fw/old-name.hex");
    EXPECT_EQ(selectionOnFocus(c.text11), "/fw/old-name.hex");
    // text100 is the one field that keeps nothing selected on focus.
    EXPECT_EQ(selectionOnFocus(c.text100), "");
}

// The focus as the keyboard moves it: Tab from the control before the field,
// Backtab from the one after it.
QString selectionAfterTabbingInto(FileNameField* field, bool backwards) {
    // Walks the focus chain away from the field to the nearest control that Tab would stop on
    // (visible, enabled, accepting Tab focus); if there is none, the walk ends back at the field
    // itself.
    QWidget* from = field;
    do {
        from = backwards ? from->nextInFocusChain() : from->previousInFocusChain();
    } while (from != field &&
             !(from->isVisible() && from->isEnabled() && (from->focusPolicy() & Qt::TabFocus)));
    from->setFocus();
    field->setText("/fw/old-name.hex");
    // Clears any selection left by setText so that whatever is selected afterwards comes from the
    // key press alone.
    field->deselect();
    QTest::keyClick(from, Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
    // A marker string instead of an empty selection, so a test failure shows that the focus went
    // elsewhere.
    if (QApplication::focusWidget() != field) return "(focus went elsewhere)";
    return field->selectedText();
}

TEST_F(FileChoice, TabbingIntoTheControlPackageFieldSelectsNothing) {
    const auto& c = controls();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), patienceMs));
    for (const bool backwards : {false, true}) {
        EXPECT_EQ(selectionAfterTabbingInto(c.text100, backwards), "") << "backwards " << backwards;
        EXPECT_EQ(selectionAfterTabbingInto(c.text1, backwards), "/fw/old-name.hex")
            << "backwards " << backwards;
        EXPECT_EQ(selectionAfterTabbingInto(c.text11, backwards), "/fw/old-name.hex")
            << "backwards " << backwards;
    }
}

// What the engine sets (names read from a control package) comes back as the
// same bytes, whatever their encoding, so the file it opens is the one named.
TEST_F(FileChoice, FieldsGiveTheEngineBackTheBytesItSet) {
    // The WindowView is built by hand with a real clock, progress display and event pump; the
    // message callback answers Yes, but the test calls only setFieldText and fieldText.
    QTimer countRefresh;
    SystemClock clock;
    TransferProgress progress(*controls().progressBar1, *controls().label17,
                              window->downloadState(), clock);
    EventPump pump;
    const bool closing = false;
    WindowView view(
        controls(), window->downloadState(), countRefresh, progress, pump,
        [](const Message&) { return Answer::Yes; }, closing);
    // The literal is split after the escapes because "\xdfe" would be read as one hex escape that
    // swallows the 'e'. The list ends with an empty name.
    const std::string names[] = {"/fw/gr\xf6\xdf"
                                 "e.hex",
                                 "/home/j\xc3\xb6rg/app.hex", "/fw/\xff\xfe\x80.eep", ""};
    // Every field is checked with every name, the empty one included.
    for (const auto field : {FileField::Application, FileField::Eeprom, FileField::ControlPackage})
        for (const auto& name : names) {
            view.setFieldText(field, name);
            EXPECT_EQ(view.fieldText(field), name);
        }
    // For these bytes the widget shows them decoded as UTF-8.
    view.setFieldText(FileField::Application, "/home/j\xc3\xb6rg/app.hex");
    EXPECT_EQ(controls().text1->text(), QString::fromUtf8("/home/j\xc3\xb6rg/app.hex"));
}

TEST_F(FileChoice, BrowseOffersTheRowsFileTypesAndFillsItsField) {
    const auto& c = controls();
    const QString chosen = path("data.eep");
    // Creates the chosen file, empty, so that the dialog has a real file to accept.
    QFile(chosen).open(QIODevice::WriteOnly);

    QString title;
    QStringList filters;
    {
        ModalWatcher watcher([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            // A failed ASSERT here only returns from the callback, leaving the dialog open.
            ASSERT_NE(dialog, nullptr);
            title = dialog->windowTitle();
            filters = dialog->nameFilters();
            dialog->findChild<QLineEdit*>("fileNameEdit")->setText(chosen); // as typed
            static_cast<QDialog*>(dialog)->accept(); // as the Open button does
        });
        // The watcher sits in its own block so it stops watching before the checks and the next
        // dialog.
        c.command7->click();
    }
    EXPECT_EQ(title, "Select File to Download");
    EXPECT_EQ(filters,
              QStringList({"EEPROM Files (*.eep)", "Hex Files (*.hex)", "Binary Files (*.bin)"}));
    EXPECT_EQ(c.text11->text(), chosen);

    c.text1->setText("/fw/kept.hex");
    {
        // Rejecting the dialog is how the test cancels it.
        ModalWatcher watcher([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
        c.command1->click();
    }
    EXPECT_EQ(c.text1->text(), "/fw/kept.hex") << "a cancelled dialog changes nothing";
}

// The hidden commands still work when the program triggers them.
TEST_F(FileChoice, HiddenCommandsSaveAndOpenSettingsThroughTheSharedDialog) {
    const auto& c = controls();
    // Builds a dialog answerer that records the title and the name filters joined by commas, then
    // accepts `name`; `title` is captured by reference, so it must outlive the watcher.
    auto answerWith = [](const QString& name, QString& title) {
        return [&title, name](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            title = dialog->windowTitle() + " " + dialog->nameFilters().join(",");
            dialog->findChild<QLineEdit*>("fileNameEdit")->setText(name);
            static_cast<QDialog*>(dialog)->accept();
        };
    };
    c.text1->setText("/fw/saved.hex");
    QString saveTitle;
    {
        // Saves the settings with text1 at "/fw/saved.hex", changes the field, then opens the same
        // file, which must bring the saved name back.
        ModalWatcher watcher(answerWith(path("copy.txt"), saveTitle));
        c.saveMenu->trigger();
    }
    c.text1->setText("/fw/changed.hex");
    QString openTitle;
    {
        ModalWatcher watcher(answerWith(path("copy.txt"), openTitle));
        c.openMenu->trigger();
    }
    EXPECT_EQ(saveTitle, "Select File to Save Text Files (*.txt)");
    EXPECT_EQ(openTitle, "Select File to Open Text Files (*.txt)");
    EXPECT_EQ(c.text1->text(), "/fw/saved.hex");
    // Neither the save nor the open showed any message.
    EXPECT_TRUE(messages.empty());

    // The default command empties the application field.
    c.defaultMenu->trigger();
    EXPECT_EQ(c.text1->text(), "");
}

} // namespace
} // namespace korvel::testing
