// Drives Brevlet's window through its widgets on the offscreen platform, with dialogs that
// answer from a script, and judges every file it writes with qpdf and pdftoppm.

#include "AppTestSupport.h"
#include "BrevletVersion.h"
#include "TDocumentCommands.h"
#include "TMessages.h"

#include "qzPDFDoc.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>
#include <QUrl>

#include <algorithm>

using namespace apptest;

namespace {

const char* const kCompressed = "Compression Done!";
const char* const kDecompressed = "Decompression Done!";
const char* const kLoadFirst = "Load a PDF file first.";

// An unreadable file gives an empty array, so the contains() checks that expect something fail on
// it.
QByteArray readAll(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file the component itself writes for input at the given codes and layout: what the
// window's choice must come to.
QByteArray kitOutput(const QString& input, const QString& output, int algorithm, int level, bool objectStreams)
{
    // The same component is driven without the window, so a difference in bytes points at the
    // settings the window passed. The codes are narrowed to a byte: the -1 that a button group
    // gives when nothing is checked would arrive as 255.
    TqzPDFDocument document;
    document.SetShowSetupDialog(false);
    document.LoadFromFile(QFile::encodeName(input).toStdString());
    document.EnableStreamDecoding();
    document.SetCompression(static_cast<uint8_t>(algorithm), static_cast<uint8_t>(level));
    document.SetObjectStreams(objectStreams);
    document.SaveToFile(QFile::encodeName(output).toStdString());
    return readAll(output);
}

// Captions are matched exactly, and nullptr comes back when none fits. The callers use the result
// at once, so a caption changed in the form has to be changed in these tests too.
QAbstractButton* itemCaptioned(QButtonGroup* group, const QString& caption)
{
    for (QAbstractButton* item : group->buttons())
        if (item->text() == caption)
            return item;
    return nullptr;
}

// Clicks a radio item on its indicator: a click on the empty part of a wide item does nothing.
void choose(QAbstractButton* item)
{
    // Half the height serves as both coordinates: on an item 20 pixels high the click lands at
    // (10, 10), within the round mark at its left end.
    QTest::mouseClick(item, Qt::LeftButton, {}, QPoint(item->height() / 2, item->height() / 2));
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and all windows of one run share
// one settings folder. A choice stored by one test is therefore the starting choice of the next,
// which is why tests that change a choice may have to put it back at their end. openUrl is a
// public slot, so it can be called by name without being run as a test.
class MainWindowTest : public TWindowTest {
    Q_OBJECT

public slots:
    // Stands in for the desktop's browser.
    void openUrl(const QUrl& url) { OpenedUrls.append(url); }

private slots:
    // This test stands first because it checks the choices of a new user, which need a settings
    // folder that no other test has written to.
    void showsItsControlsAndStartsWithTheChoiceItWillUse()
    {
        QCOMPARE(Form->windowTitle(), QStringLiteral("Brevlet " BREVLET_VERSION));
        QCOMPARE(QApplication::applicationName(), QStringLiteral("Brevlet"));
        const QPoint screenCentre = Form->screen()->availableGeometry().center();
        // The distance is the horizontal and vertical offsets added up, so 15 across and 20 down
        // make 35 and pass. The slack allows for the window frame and for rounding.
        QVERIFY((Form->frameGeometry().center() - screenCentre).manhattanLength() < 40);

        // The captions are compared in full, with the ampersands that mark the Alt keys and the
        // spaces at the end.
        const QList<QPair<QString, QString>> captions = {
            {Form->GroupBox1->title(), "File"},
            {Form->Label1->text(), "PDF File:  "},
            {Form->Button1->text(), "&Load..."},
            {Form->RadioGroup1->title(), "Compression Algorithm"},
            {Form->RadioGroup2->title(), "Comrpession Level"},
            {Form->Button2->text(), "&Compress"},
            {Form->Button3->text(), "&Decompress"},
            {Form->Button4->text(), "&Exit"},
        };
        for (const auto& [shown, expected] : captions)
            QCOMPARE(shown, expected);

        // Each item stands for its code; the level group fills two columns top to bottom.
        const QList<QPair<QString, int>> algorithms = {{"Flate", 0}, {"RunLength", 1}};
        for (const auto& [caption, code] : algorithms)
            QCOMPARE(Form->AlgorithmButtons->id(itemCaptioned(Form->AlgorithmButtons, caption)), code);
        const QList<QPair<QString, int>> levels = {
            {"Default", 2}, {"Fastest", 1}, {"Maximum", 3}, {"None", 0}, {"Smallest", 4}};
        // The ids are the codes that go to the component, not positions in the group: Default is 2
        // and None is 0.
        for (const auto& [caption, code] : levels)
            QCOMPARE(Form->LevelButtons->id(itemCaptioned(Form->LevelButtons, caption)), code);
        // Fastest has to stand straight below Default, and Maximum on Default's row but further
        // right; together they show a second column and the direction of filling.
        const QPoint defaultAt = itemCaptioned(Form->LevelButtons, "Default")->pos();
        QCOMPARE(itemCaptioned(Form->LevelButtons, "Fastest")->x(), defaultAt.x());
        QVERIFY(itemCaptioned(Form->LevelButtons, "Fastest")->y() > defaultAt.y());
        QCOMPARE(itemCaptioned(Form->LevelButtons, "Maximum")->y(), defaultAt.y());
        QVERIFY(itemCaptioned(Form->LevelButtons, "Maximum")->x() > defaultAt.x());

        QVERIFY(itemCaptioned(Form->AlgorithmButtons, "Flate")->isChecked());
        QVERIFY(itemCaptioned(Form->LevelButtons, "Maximum")->isChecked());
        // A new user's window packs objects into object streams.
        QVERIFY(Form->CheckBox1->isChecked());
    }

    // Tab moves through the file row, the three groups and the command buttons in that order.
    void tabVisitsTheControlsInOrderAndAltLLoads()
    {
        // Focus on a widget inside one of the three groups counts as the group itself, so a group
        // with several tab stops appears once in the list.
        const auto controlOf = [this](QWidget* focused) -> QWidget* {
            for (QGroupBox* group : {Form->RadioGroup1, Form->RadioGroup2, Form->RadioGroup3})
                if (group->isAncestorOf(focused))
                    return group;
            return focused;
        };
        Form->Edit1->setFocus();
        QList<QWidget*> visited{Form->Edit1};
        // Ten controls and the return to the first make eleven entries, so the list also proves
        // that Tab comes round in a circle. Only a repeat of the last entry is dropped; a control
        // reached twice at different points would show.
        while (visited.size() < 11) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* control = controlOf(QApplication::focusWidget());
            if (control != visited.last())
                visited.append(control);
        }
        const QList<QWidget*> expected{Form->Edit1,       Form->Button1,
                                       Form->RadioGroup1, Form->RadioGroup2,
                                       Form->RadioGroup3, static_cast<QWidget*>(Form->CheckBox1),
                                       Form->CheckBox2,   Form->Button2,     Form->Button3,
                                       Form->Button4,     Form->Edit1};
        QCOMPARE(visited, expected);

        // No open answer is queued, so the dialog is cancelled and nothing is loaded. The recorded
        // folder alone tells that the button was pressed.
        QTest::keyClick(Form.get(), Qt::Key_L, Qt::AltModifier);
        QTRY_COMPARE(Dialogs->OpenFolders.size(), 1); // a mnemonic clicks the button after a short animation
    }

    void theLinkOpensTheConfiguredAddress()
    {
        // The handler is found by its slot name at run time and receives file addresses only, so
        // the configured link has to come to a file address for this test.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "openUrl");
        // The click goes close to the left edge, where the text begins; the label may be wider
        // than its link.
        const QPoint onTheText(2, Form->Label4->height() / 2);
        QTest::mouseClick(Form->Label4, Qt::LeftButton, {}, onTheText);
        // The handler is removed before the comparison, since a failed QCOMPARE returns at once
        // and would leave it in place for later tests.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        // A relative address is the file at that path from the program's folder.
        QUrl expected(QStringLiteral(BREVLET_LINK_URL));
        if (expected.isRelative())
            expected = QUrl::fromLocalFile(QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/") +
                                                           QStringLiteral(BREVLET_LINK_URL)));
        QCOMPARE(OpenedUrls, QList<QUrl>{expected});
    }

    // Load once, then each choice picked after the Load is the one Compress uses.
    void compressWritesTheChoiceShownWhenPressed()
    {
        const QString input = Fixture("cairo-sample.pdf");
        Dialogs->OpenAnswers = {{input}};
        // The spy is set up before the load, as the values of interest come while the command
        // runs.
        QSignalSpy progress(Form->ProgressBar, &QProgressBar::valueChanged);
        ClickAndWait(*Form, Form->Button1);
        QCOMPARE(Form->Edit1->text(), input);
        // The component's progress and status reach the window while it works.
        QVERIFY(std::any_of(progress.cbegin(), progress.cend(), [](const QList<QVariant>& value) {
            return value.constFirst().toInt() == 100;
        }));
        QCOMPARE(Form->StatusText->text(), QStringLiteral("Document read complete. Pages read = 2"));
        const QList<QByteArray> inputPages = RenderPages(input, Work->filePath("input-pages"));
        // A failed rendering gives an empty list, and two failed ones would compare equal. This
        // check makes the page comparisons below mean something.
        QVERIFY(!inputPages.isEmpty());

        // Two algorithms and five levels give ten files from one Load, so saving must leave the
        // document fit to be saved again with other settings.
        for (const QString& algorithm : {QStringLiteral("Flate"), QStringLiteral("RunLength")}) {
            for (const QString& level : {QStringLiteral("Default"), QStringLiteral("Fastest"), QStringLiteral("Maximum"),
                                         QStringLiteral("None"), QStringLiteral("Smallest")}) {
                const QString name = algorithm + QLatin1Char('-') + level;
                choose(itemCaptioned(Form->AlgorithmButtons, algorithm));
                choose(itemCaptioned(Form->LevelButtons, level));
                QVERIFY(itemCaptioned(Form->AlgorithmButtons, algorithm)->isChecked());
                QVERIFY(itemCaptioned(Form->LevelButtons, level)->isChecked());
                const QString output = Work->filePath(name + QStringLiteral(".pdf"));
                Dialogs->SaveAnswers = {output};
                ClickAndWait(*Form, Form->Button2);

                QCOMPARE(Dialogs->Errors, QStringList());
                // Only the last message is compared, as each pass of the loop adds one; the errors
                // have to stay empty throughout.
                QCOMPARE(Dialogs->Messages.last(), Report(QFileInfo(input).size(), output, kCompressed));
                QCOMPARE(Form->StatusText->text(), QStringLiteral("Save Complete"));
                // The command line given the same choices writes the same bytes and says the same.
                const QString cliOutput = Work->filePath(name + QStringLiteral("-cli.pdf"));
                // Images and fonts are pinned to "keep", matching what the window does here. The
                // object stream choice is not passed, so the command line's default has to agree
                // with the ticked box for the bytes to match.
                const TToolRun cli = RunTool(QStringLiteral(BREVLET_CLI_PATH),
                                             {QStringLiteral("compress"), QStringLiteral("--algorithm"), algorithm.toLower(),
                                              QStringLiteral("--level"), level.toLower(), QStringLiteral("--images=keep"), QStringLiteral("--fonts=keep"),
                                              input, cliOutput});
                QCOMPARE(cli.Status, 0);
                // The window puts a blank line before the closing words, while the command line
                // uses a single line break and ends with one. A copy of the message is edited
                // because replace() changes the string it is called on.
                QCOMPARE(cli.Output, QString(Dialogs->Messages.last()).replace(QStringLiteral("\n\n"), QStringLiteral("\n")) +
                                         QLatin1Char('\n'));
                QCOMPARE(readAll(output), readAll(cliOutput));
                QCOMPARE(QpdfProblems(output), QString());
                // Compression must not change what is seen, so every combination has to render to
                // the same bytes as the input.
                QCOMPARE(RenderPages(output, Work->filePath(name + QStringLiteral("-pages"))), inputPages);
            }
        }

        // Cleared, the box writes the classic layout, and the next window starts cleared too.
        QTest::mouseClick(Form->CheckBox1, Qt::LeftButton, {}, QPoint(2, Form->CheckBox1->height() / 2));
        QVERIFY(!Form->CheckBox1->isChecked());
        const QString classic = Work->filePath(QStringLiteral("classic.pdf"));
        Dialogs->SaveAnswers = {classic};
        ClickAndWait(*Form, Form->Button2);
        QCOMPARE(Dialogs->Errors, QStringList());
        // The loop ended with RunLength and Smallest, which are still chosen, so the component is
        // called with codes 1 and 4 and no object streams.
        QCOMPARE(readAll(classic), kitOutput(input, Work->filePath(QStringLiteral("classic-kit.pdf")),
                                             Form->AlgorithmButtons->checkedId(), Form->LevelButtons->checkedId(),
                                             false));
        QVERIFY(!readAll(classic).contains("/Type /ObjStm"));
        QCOMPARE(QpdfProblems(classic), QString());
        QCOMPARE(RenderPages(classic, Work->filePath(QStringLiteral("classic-pages"))), inputPages);
        TFakeDialogs nextDialogs;
        // This window is built only to read the stored choice; it is never shown.
        QVERIFY(!TForm1(nextDialogs).CheckBox1->isChecked());

        // The windows after this one pack objects again.
        Form->CheckBox1->setChecked(true);
        // Nothing is saved or closed between the change and the new window, so the box has to
        // store its state as soon as it changes.
        QVERIFY(TForm1(nextDialogs).CheckBox1->isChecked());
    }

    // Decompress loads what the path shows now, even when it was edited after Load.
    void decompressWritesTheFileThePathNames()
    {
        Dialogs->OpenAnswers = {{Fixture("cairo-sample.pdf")}};
        ClickAndWait(*Form, Form->Button1);
        const QString edited = Fixture("gs-sample.pdf");
        // The document loaded above stays in memory while the path is retyped, so a Decompress
        // that ignored the field would write the wrong file.
        Form->Edit1->clear();
        QTest::keyClicks(Form->Edit1, edited);

        const QString output = Work->filePath(QStringLiteral("decoded.pdf"));
        Dialogs->SaveAnswers = {output};
        // Loading the new path and saving it have to end in one CommandFinished after the save,
        // since the results are read right after the first signal.
        ClickAndWait(*Form, Form->Button3);

        QCOMPARE(Dialogs->Errors, QStringList());
        // The size in the message is that of the retyped file, which shows which document was
        // written.
        QCOMPARE(Dialogs->Messages, QStringList{Report(QFileInfo(edited).size(), output, kDecompressed)});
        QVERIFY(!readAll(output).contains("/FlateDecode"));
        QCOMPARE(QpdfProblems(output), QString());
        QCOMPARE(RenderPages(output, Work->filePath(QStringLiteral("decoded-pages"))),
                 RenderPages(edited, Work->filePath(QStringLiteral("edited-pages"))));
    }

    // Decompress writes the classic layout, also after Compress packed objects.
    void decompressAfterAPackedCompressWritesTheClassicLayout()
    {
        const QString input = Fixture("cairo-sample.pdf");
        Dialogs->OpenAnswers = {{input}};
        ClickAndWait(*Form, Form->Button1);
        QVERIFY(Form->CheckBox1->isChecked());
        const QString packed = Work->filePath(QStringLiteral("packed.pdf"));
        Dialogs->SaveAnswers = {packed};
        ClickAndWait(*Form, Form->Button2);
        QVERIFY(readAll(packed).contains("/Type /ObjStm"));

        const QString decoded = Work->filePath(QStringLiteral("decoded-classic.pdf"));
        Dialogs->SaveAnswers = {decoded};
        // The box is still ticked at this point, so Decompress has to set the layout itself and
        // may not take it from the box or from the save before.
        ClickAndWait(*Form, Form->Button3);
        QCOMPARE(Dialogs->Errors, QStringList());
        const QByteArray written = readAll(decoded);
        QVERIFY(!written.contains("/ObjStm"));
        QVERIFY(!written.contains("/FlateDecode"));
        // The trailer keyword belongs to a file with a classic cross-reference table; one that
        // uses a cross-reference stream has no such line. The line ends are those the component
        // writes.
        QVERIFY(written.contains("\r\ntrailer\r\n"));
    }

    // The component adds ".pdf" to such a name; the size shown is that of the file it wrote, even
    // when a file of the name as chosen is lying there.
    void aNameWithoutPdfIsMeasuredWhereItWasWritten()
    {
        const QString input = Fixture("qpdf-sample.pdf");
        const QString chosen = Work->filePath(QStringLiteral("report.txt"));
        QFile stale(chosen);
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("an older file of the chosen name");
        // The file is closed before the save, so its text is on disk and the check at the end
        // compares the real content.
        stale.close();

        Dialogs->OpenAnswers = {{input}};
        Dialogs->SaveAnswers = {chosen};
        ClickAndWait(*Form, Form->Button1);
        ClickAndWait(*Form, Form->Button2);

        // The ending is added, not exchanged: report.txt becomes report.txt.pdf.
        const QString written = chosen + QStringLiteral(".pdf");
        QCOMPARE(Dialogs->Messages, QStringList{Report(QFileInfo(input).size(), written, kCompressed)});
        QCOMPARE(QpdfProblems(written), QString());
        QCOMPARE(readAll(chosen), QByteArray("an older file of the chosen name"));
    }

    void savingWithoutADocumentIsRefused()
    {
        const QString missing = Work->filePath(QStringLiteral("missing.pdf"));
        Dialogs->OpenAnswers = {{missing}};
        ClickAndWait(*Form, Form->Button1); // a failed load leaves nothing to save either
        // The failed load has reported an error of its own; clearing the list leaves just the two
        // refusals to be counted.
        Dialogs->Errors.clear();
        // The path is emptied because Decompress loads the file named there, and the missing file
        // would then bring another error in place of the refusal.
        Form->Edit1->clear();

        // Both presses are refused before a command starts, so there is no signal to wait for and
        // the errors are already recorded when the clicks return.
        QTest::mouseClick(Form->Button2, Qt::LeftButton);
        QTest::mouseClick(Form->Button3, Qt::LeftButton);

        QCOMPARE(Dialogs->Errors, QStringList({kLoadFirst, kLoadFirst}));
        // The refusal comes before the user is asked for a file name.
        QCOMPARE(Dialogs->SaveQuestions, 0);
        QCOMPARE(Dialogs->Messages, QStringList());
        QCOMPARE(QDir(Work->path()).entryList(QDir::Files), QStringList());
    }

    void cancelledDialogsChangeNothing()
    {
        const QString input = Fixture("qpdf-sample.pdf");
        Dialogs->OpenAnswers = {{input}};
        ClickAndWait(*Form, Form->Button1);

        // The one open answer was used by the load, so all three dialogs that follow find empty
        // queues and count as cancelled.
        QTest::mouseClick(Form->Button1, Qt::LeftButton);
        QTest::mouseClick(Form->Button2, Qt::LeftButton);
        QTest::mouseClick(Form->Button3, Qt::LeftButton);
        QCOMPARE(Form->Edit1->text(), input);
        QCOMPARE(Dialogs->Messages, QStringList());
        QCOMPARE(Dialogs->Errors, QStringList());
        QCOMPARE(QDir(Work->path()).entryList(QDir::Files), QStringList());

        const QString output = Work->filePath(QStringLiteral("after-cancel.pdf"));
        Dialogs->SaveAnswers = {output};
        // The save succeeds without another Load, so the cancelled dialogs have left the document
        // in place.
        ClickAndWait(*Form, Form->Button2);
        QCOMPARE(Dialogs->Messages, QStringList{Report(QFileInfo(input).size(), output, kCompressed)});
    }

    void errorsAreShownAsSentencesAndTheWindowStaysUsable()
    {
        const QString missing = Work->filePath(QStringLiteral("missing.pdf"));
        const QString damaged = Work->filePath(QStringLiteral("damaged.pdf"));
        QFile damagedFile(damaged);
        QVERIFY(damagedFile.open(QIODevice::WriteOnly));
        damagedFile.write("%PDF-1.4\nnot a document\n");
        damagedFile.close();
        // The folder is never made, so creating the file in it has to fail.
        const QString unwritable = Work->filePath(QStringLiteral("no-such-folder/out.pdf"));

        WaitForCommand(*Form, [&] { Form->LoadFile(missing); });
        QCOMPARE(Dialogs->Errors.last(),
                 QStringLiteral("Cannot open file \"%1\". No such file or directory.").arg(missing));
        WaitForCommand(*Form, [&] { Form->LoadFile(damaged); });
        // The reason for a damaged file depends on where reading stops, so only the closing full
        // stop is checked.
        QVERIFY(Dialogs->Errors.last().endsWith(QLatin1Char('.')));
        QCOMPARE(Dialogs->Errors.size(), 2);

        Dialogs->OpenAnswers = {{Fixture("qpdf-sample.pdf")}};
        // A good load after two failed ones shows that the failures left the window fit for work.
        ClickAndWait(*Form, Form->Button1);
        Dialogs->SaveAnswers = {unwritable};
        ClickAndWait(*Form, Form->Button2);
        QCOMPARE(Dialogs->Errors.last(),
                 QStringLiteral("Cannot create file \"%1\". No such file or directory.").arg(unwritable));
        QCOMPARE(Dialogs->Messages, QStringList());
        // The buttons are locked while a command runs, so a failed one has to release them again.
        for (QPushButton* button : {Form->Button1, Form->Button2, Form->Button3, Form->Button4})
            QVERIFY(button->isEnabled());
    }

    void errorTextEndsInAFullStopOnlyAfterCharactersAboveIt_data()
    {
        // The rule compares the last character's code with that of the full stop, 46. The letter e
        // and the digit 7 (55) lie above it and get one; a closing parenthesis (41) and a quote
        // (34) lie below and do not, and a full stop is not above itself. The empty text has no
        // last character and stays empty.
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << "No such file" << "No such file.";
        QTest::newRow("full stop") << "Wrong password." << "Wrong password.";
        QTest::newRow("digit") << "Error 7" << "Error 7.";
        QTest::newRow("parenthesis") << "List index out of bounds (3)" << "List index out of bounds (3)";
        QTest::newRow("quote") << "Cannot open \"a\"" << "Cannot open \"a\"";
        QTest::newRow("empty") << "" << "";
    }
    void errorTextEndsInAFullStopOnlyAfterCharactersAboveIt()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(ErrorText(message), shown);
    }

    void sizesOf2GiBAndMoreAreShownInFull()
    {
        // The 5 is widened before the shift, since the result does not fit in 32 bits. 5 GiB is
        // 5368709120; a count cut to 32 bits would show 1073741824. One byte more is far below a
        // tenth of a percent, hence +0.0%.
        constexpr qint64 kFiveGiB = qint64(5) << 30;
        qz::TJobOutcome outcome;
        outcome.BytesIn = kFiveGiB;
        outcome.BytesOut = kFiveGiB + 1;
        QCOMPARE(ResultMessage(outcome, QLatin1String(kCompressed)),
                 QStringLiteral("5368709120==>5368709121 bytes (+0.0%)\n\nCompression Done!"));
    }

    // Writing a signed file breaks its signature: the window asks, and a no writes nothing.
    void aSignedFileIsWrittenOnlyWhenTheUserSaysSo()
    {
        Dialogs->OpenAnswers = {{Fixture("mutool-signed.pdf")}};
        ClickAndWait(*Form, Form->Button1);
        const QString output = Work->filePath(QStringLiteral("signed.pdf"));
        Dialogs->SaveAnswers = {output};
        // No yes is queued, so the fake dialog answers no. The refusal is reported as one error,
        // and the command still sends its finished signal.
        ClickAndWait(*Form, Form->Button2);
        QCOMPARE(Dialogs->Questions.size(), 1);
        QVERIFY2(Dialogs->Questions.last().contains(QStringLiteral("the signature field \"Signature1\" is signed")),
                 qPrintable(Dialogs->Questions.last()));
        QCOMPARE(Dialogs->Errors.size(), 1);
        QVERIFY(!QFileInfo::exists(output));

        Dialogs->ConfirmAnswers = {true};
        // The save name is queued afresh for the second press.
        Dialogs->SaveAnswers = {output};
        ClickAndWait(*Form, Form->Button2);
        // The count is still 1, the error from the refused attempt; the confirmed one adds none.
        QCOMPARE(Dialogs->Errors.size(), 1);
        // mutool spaces its cross-reference entries its own way, which the message tells.
        QVERIFY2(Dialogs->Messages.last().contains(QStringLiteral("\nwarning: The cross-reference table")),
                 qPrintable(Dialogs->Messages.last()));
        QVERIFY(Dialogs->Messages.last().endsWith(QStringLiteral("\n\nCompression Done!")));
        QCOMPARE(QpdfProblems(output), QString());
    }

    // The font box optimises a TeX document's fonts, says so, and is remembered.
    void theFontChoiceIsUsedReportedAndRemembered()
    {
        const QString source = QStringLiteral(BREVLET_FIXTURES_DIR "/producers/hyperref-sample.tex");
        // The source is copied into the work folder under a short name, so that pdflatex leaves
        // tex.pdf and its side files there.
        QFile::copy(source, Work->filePath(QStringLiteral("tex.tex")));
        QProcess tex;
        tex.setWorkingDirectory(Work->path());
        // nonstopmode keeps pdflatex from stopping at a prompt that nobody would answer.
        tex.start(QStringLiteral("pdflatex"), {QStringLiteral("-interaction=nonstopmode"), QStringLiteral("tex.tex")});
        QVERIFY(tex.waitForFinished(120000));
        const QString input = Work->filePath(QStringLiteral("tex.pdf"));
        // Success is judged by the PDF being there, because waitForFinished tells only that the
        // program ended, not how.
        QVERIFY2(QFileInfo::exists(input), "pdflatex is needed for this test");

        QVERIFY(!Form->CheckBox2->isChecked());
        QTest::mouseClick(Form->CheckBox2, Qt::LeftButton, {}, QPoint(2, Form->CheckBox2->height() / 2));
        QVERIFY(Form->CheckBox2->isChecked());
        Dialogs->OpenAnswers = {{input}};
        ClickAndWait(*Form, Form->Button1);
        Dialogs->SaveAnswers = {Work->filePath(QStringLiteral("cff.pdf"))};
        ClickAndWait(*Form, Form->Button2);
        QCOMPARE(Dialogs->Errors, QStringList());
        // The \1 demands the same count on both sides of the arrow, the count may not start with
        // 0, and the minus sign demands a saving: "fonts: 4 -> 4 programs, -0.02 MB" would match.
        QVERIFY2(Dialogs->Messages.last().contains(QRegularExpression(QStringLiteral("\nfonts: ([1-9][0-9]*) -> \\1 programs, -[0-9.]+ MB\n"))),
                 qPrintable(Dialogs->Messages.last()));
        TFakeDialogs nextDialogs;
        QVERIFY(TForm1(nextDialogs).CheckBox2->isChecked());
    }

    void aDroppedPdfIsLoadedAndItsFolderRemembered()
    {
        const QString input = Fixture("gs-sample.pdf");
        QMimeData pdf;
        pdf.setUrls({QUrl::fromLocalFile(input)});
        pdf.setText(input); // as file managers offer it
        QMimeData text;
        text.setUrls({QUrl::fromLocalFile(Fixture("README.md"))});

        // Sent to the path field: a file dropped there must reach the window, not paste its name.
        QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        // Events go straight to the path field, which would otherwise take the text of a drop for
        // itself.
        QApplication::sendEvent(Form->Edit1, &refused);
        QVERIFY(!refused.isAccepted());
        QDragEnterEvent accepted(QPoint(10, 10), Qt::CopyAction, &pdf, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Form->Edit1, &accepted);
        QVERIFY(accepted.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &pdf, Qt::LeftButton, Qt::NoModifier);
        // Unlike a drop of several files, a single one is loaded at once, so there is a command to
        // wait for.
        WaitForCommand(*Form, [&] { QApplication::sendEvent(Form->Edit1, &drop); });
        QCOMPARE(Form->Edit1->text(), input);

        const QString output = Work->filePath(QStringLiteral("dropped.pdf"));
        Dialogs->SaveAnswers = {output};
        ClickAndWait(*Form, Form->Button2);
        QCOMPARE(Dialogs->Messages, QStringList{Report(QFileInfo(input).size(), output, kCompressed)});

        // The next window starts its dialogs in the folder used last.
        TFakeDialogs nextDialogs;
        TForm1 next(nextDialogs);
        QTest::mouseClick(next.Button1, Qt::LeftButton);
        // The input came from the fixtures, but the save went to the work folder and was later, so
        // that is the folder to expect.
        QCOMPARE(nextDialogs.OpenFolders, QStringList{Work->path()});
    }

    // The image choice reaches Compress, its result is reported, and the next window shows it.
    void theImageChoiceIsUsedReportedAndRemembered()
    {
        const QString png = Work->filePath(QStringLiteral("photo.png"));
        const QString input = Work->filePath(QStringLiteral("photo.pdf"));
        // Gray pixels stored as RGB: recoded as gray, smaller at any level.
        QCOMPARE(QProcess::execute(QStringLiteral("convert"),
                                   {QStringLiteral("-size"), QStringLiteral("96x64"), QStringLiteral("plasma:fractal"),
                                    QStringLiteral("-colorspace"), QStringLiteral("Gray"), QStringLiteral("-type"),
                                    QStringLiteral("TrueColor"), QStringLiteral("png24:") + png}),
                 0);
        QCOMPARE(QProcess::execute(QStringLiteral("img2pdf"), {png, QStringLiteral("-o"), input}), 0);
        Dialogs->OpenAnswers = {QStringList{input}};
        ClickAndWait(*Form, Form->Button1);

        choose(itemCaptioned(Form->ImageButtons, QStringLiteral("Optimize (lossless)")));
        // The resolution is used for reducing only, so its field is locked under the lossless
        // choice.
        QVERIFY(!Form->ImageDpi->isEnabled());
        const QString output = Work->filePath(QStringLiteral("photo-lossless.pdf"));
        Dialogs->SaveAnswers = {output};
        ClickAndWait(*Form, Form->Button2);
        QCOMPARE(Dialogs->Errors, QStringList());
        // The pattern starts at the end of the size line, so the image line has to follow it
        // directly, with one image recoded and none reduced.
        QVERIFY2(Dialogs->Messages.last().contains(QRegularExpression(QStringLiteral(" bytes \\([-+0-9.]+%\\)\nimages: 1 optimised, 0 reduced, "))),
                 qPrintable(Dialogs->Messages.last()));
        // Lossless means the same pixels, so the pages have to match byte for byte after
        // rendering.
        QCOMPARE(RenderPages(output, Work->filePath(QStringLiteral("lossless-pages"))),
                 RenderPages(input, Work->filePath(QStringLiteral("photo-pages"))));

        choose(itemCaptioned(Form->ImageButtons, QStringLiteral("Reduce to")));
        QVERIFY(Form->ImageDpi->isEnabled());
        // Until the user sets one, each image gets its own quality.
        QCOMPARE(Form->JpegQuality->text(), QStringLiteral("auto quality"));
        Form->ImageDpi->setValue(96);
        Form->JpegQuality->setValue(60);
        TFakeDialogs nextDialogs;
        // No Compress runs after these changes, so the new window sees them only if each was
        // stored when it was made.
        TForm1 next(nextDialogs);
        QVERIFY(itemCaptioned(next.ImageButtons, QStringLiteral("Reduce to"))->isChecked());
        QCOMPARE(next.ImageDpi->value(), 96);
        QCOMPARE(next.JpegQuality->value(), 60);

        // The windows after this one keep images as they are again.
        choose(itemCaptioned(Form->ImageButtons, QStringLiteral("Keep")));
    }

    // "Fit in" reaches Compress as a target size, the quality it chooses is not the user's, and
    // the next window shows the choice.
    void theFitInSizeChoiceIsUsedAndRemembered()
    {
        const QString input = Fixture("qpdf-objstm.pdf");
        Dialogs->OpenAnswers = {QStringList{input}};
        ClickAndWait(*Form, Form->Button1);
        choose(itemCaptioned(Form->ImageButtons, QStringLiteral("Reduce to")));
        // The size field stays locked until its own box is ticked, even with "Reduce to" chosen.
        QVERIFY(!Form->FitMegabytes->isEnabled());
        QTest::mouseClick(Form->FitInSize, Qt::LeftButton);
        QVERIFY(Form->FitInSize->isChecked());
        QVERIFY(Form->FitMegabytes->isEnabled());
        // With a target size the program picks the quality, so the user's field is locked.
        QVERIFY(!Form->JpegQuality->isEnabled());
        Form->FitMegabytes->setValue(0.5);

        const QString output = Work->filePath(QStringLiteral("fitted.pdf"));
        Dialogs->SaveAnswers = {output};
        ClickAndWait(*Form, Form->Button2);
        QCOMPARE(Dialogs->Errors, QStringList());
        // Megabytes are decimal here: 0.5 is 500 kB, or 500000 bytes, and not 524288. The message
        // also has to say that the images were recoded without loss.
        QVERIFY2(Dialogs->Messages.last().contains(QStringLiteral("\ntarget 500 kB: images re-coded without loss")),
                 qPrintable(Dialogs->Messages.last()));
        QVERIFY(QFileInfo(output).size() <= 500000);

        TFakeDialogs nextDialogs;
        TForm1 next(nextDialogs);
        QVERIFY(next.FitInSize->isChecked());
        QCOMPARE(next.FitMegabytes->value(), 0.5);

        // The windows after this one keep images as they are again.
        QTest::mouseClick(Form->FitInSize, Qt::LeftButton);
        choose(itemCaptioned(Form->ImageButtons, QStringLiteral("Keep")));
    }

private:
    QList<QUrl> OpenedUrls;
};

int main(int argc, char** argv)
{
    // The test object is made before the QApplication, which is allowed because its widgets are
    // only created in init(), once RunAppTest has set up the application.
    MainWindowTest test;
    return RunAppTest(test, argc, argv);
}

#include "MainWindowTest.moc"
