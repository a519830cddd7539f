// Several files at once through the window: chosen in the open dialog or dropped together, each
// written into one folder the way the window writes one file, with a list of results, past the
// files that fail, and with a Cancel that stops after the file being written.

#include "AppTestSupport.h"
#include "TBatchDialog.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>

using namespace apptest;

namespace {

// A file that cannot be opened reads as empty, so a comparison with known content fails instead of
// stopping the test.
QByteArray readAll(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Missing parent folders are made first, which lets tests name files such as in/a.pdf directly.
// The file closes on return, so the bytes are on disk when the caller goes on.
bool writeFile(const QString& fileName, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The result column of every row, top to bottom.
QStringList resultsShown(const TBatchDialog& dialog)
{
    QStringList results;
    for (int row = 0; row < dialog.Results->topLevelItemCount(); ++row)
        results.append(dialog.Results->topLevelItem(row)->text(TBatchDialog::ColumnResult));
    return results;
}

} // namespace

// Each test fills the answer queues, picks several files and presses Compress or Decompress once
// for the whole batch. The results dialog is then read row by row, and its rows keep the order in
// which the files were chosen.
class BatchTest : public TWindowTest {
    Q_OBJECT

private slots:
    void chosenFilesAreCompressedIntoTheFolderPastAFailure()
    {
        QStringList inputs;
        for (const char* name : {"gs-sample.pdf", "qpdf-sample.pdf", "cairo-sample.pdf"}) {
            inputs.append(Work->filePath(QStringLiteral("in/") + QLatin1String(name)));
            QVERIFY(writeFile(inputs.last(), readAll(Fixture(name))));
        }
        const QString damaged = Work->filePath(QStringLiteral("in/damaged.pdf"));
        // The header looks like a PDF but no object follows, so this file fails when it is loaded.
        QVERIFY(writeFile(damaged, "%PDF-1.4\nnot a document\n"));
        // The damaged file goes second, so that two more files have to be written after the
        // failure; its row is 1 and the good rows are 0, 2 and 3.
        inputs.insert(1, damaged);
        const QString out = Work->filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(out));

        Dialogs->OpenAnswers = {inputs};
        // Choosing several files only fills the path field, so this is a plain click with no
        // command to wait for.
        QTest::mouseClick(Form->Button1, Qt::LeftButton);
        QCOMPARE(Form->Edit1->text(),
                 QStringLiteral("4 files: \"gs-sample.pdf\" \"damaged.pdf\" \"qpdf-sample.pdf\" \"cairo-sample.pdf\""));
        // One folder answer serves all four files, and no save dialog may appear for any of them.
        Dialogs->FolderAnswers = {out};
        ClickAndWait(*Form, Form->Button2);

        QCOMPARE(Dialogs->Messages, QStringList());
        QCOMPARE(Dialogs->Errors, QStringList());
        QCOMPARE(Dialogs->SaveQuestions, 0);
        QVERIFY(Form->BatchResults);
        const TBatchDialog& results = *Form->BatchResults;
        QCOMPARE(results.Results->topLevelItemCount(), 4);
        for (int row : {0, 2, 3}) {
            const QTreeWidgetItem* item = results.Results->topLevelItem(row);
            const QString output = QDir(out).filePath(item->text(TBatchDialog::ColumnFile));
            QCOMPARE(item->text(TBatchDialog::ColumnResult), QStringLiteral("Done"));
            QCOMPARE(item->text(TBatchDialog::ColumnInputSize), QString::number(QFileInfo(inputs[row]).size()));
            QCOMPARE(item->text(TBatchDialog::ColumnOutputSize), QString::number(QFileInfo(output).size()));
            QVERIFY(item->text(TBatchDialog::ColumnSaving).endsWith(QLatin1String(" %")));
            QCOMPARE(QpdfProblems(output), QString());
        }
        const QString damagedResult = results.Results->topLevelItem(1)->text(TBatchDialog::ColumnResult);
        // The exact wording is left open; the row only has to hold a sentence that is not "Done".
        QVERIFY2(damagedResult.endsWith(QLatin1Char('.')) && damagedResult != QLatin1String("Done"), qPrintable(damagedResult));
        QVERIFY(!QFileInfo::exists(QDir(out).filePath(QStringLiteral("damaged.pdf"))));
        QVERIFY(results.Summary->text().startsWith(
            QLatin1String("3 of 4 files written, 1 failed, 0 skipped, 0 cancelled. Written: ")));
        // The button that cancels during the run closes the dialog once the run has ended.
        QCOMPARE(results.CancelButton->text(), QStringLiteral("Close"));
        QVERIFY(Form->Button2->isEnabled());

        // Each copy is the file the window writes for that input alone.
        const QString single = Work->filePath(QStringLiteral("single.pdf"));
        // LoadFile with one path puts the window back to single-file work, so the next Compress
        // asks for a save name. Comparing the bytes needs a writer whose output does not vary from
        // run to run, for instance with the time.
        WaitForCommand(*Form, [&] { Form->LoadFile(inputs[2]); });
        Dialogs->SaveAnswers = {single};
        ClickAndWait(*Form, Form->Button2);
        QCOMPARE(readAll(single), readAll(QDir(out).filePath(QStringLiteral("qpdf-sample.pdf"))));

        // A path typed over the list names one file again.
        Dialogs->OpenAnswers = {inputs};
        QTest::mouseClick(Form->Button1, Qt::LeftButton);
        Form->Edit1->clear();
        // Typing sends the field's edit signals, which setting its text from code would not do.
        QTest::keyClicks(Form->Edit1, inputs[0]);
        Dialogs->SaveAnswers = {single};
        ClickAndWait(*Form, Form->Button3);
        // The batch asked for no save name, so the two counted here are those of the single
        // Compress and the single Decompress.
        QCOMPARE(Dialogs->SaveQuestions, 2);
        QCOMPARE(Dialogs->Messages.size(), 2);
    }

    // The second doc.pdf would go where the first one is; neither replaces anything.
    void droppedFilesAreDecompressedAndClashingCopiesRefused()
    {
        const QString first = Work->filePath(QStringLiteral("a/doc.pdf"));
        const QString second = Work->filePath(QStringLiteral("b/doc.pdf"));
        const QString third = Work->filePath(QStringLiteral("b/gs-sample.pdf"));
        QVERIFY(writeFile(first, readAll(Fixture("qpdf-sample.pdf"))));
        QVERIFY(writeFile(second, readAll(Fixture("cairo-sample.pdf"))));
        QVERIFY(writeFile(third, readAll(Fixture("gs-sample.pdf"))));

        QMimeData dropped;
        // The README among the PDFs must be left out without the whole drop being refused: four
        // addresses give three files.
        dropped.setUrls({QUrl::fromLocalFile(first), QUrl::fromLocalFile(Fixture("README.md")),
                         QUrl::fromLocalFile(second), QUrl::fromLocalFile(third)});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Form.get(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Form.get(), &drop);
        QCOMPARE(Form->Edit1->text(), QStringLiteral("3 files: \"doc.pdf\" \"doc.pdf\" \"gs-sample.pdf\""));
        // Dropping several files starts nothing yet; the batch begins with Button3.
        QVERIFY(!Form->IsBusy());

        // The target is the folder that holds the first input. Its copy would be a/doc.pdf, the
        // input itself; the second file's copy would be a/doc.pdf as well; only a/gs-sample.pdf is
        // free.
        Dialogs->FolderAnswers = {Work->filePath(QStringLiteral("a"))};
        ClickAndWait(*Form, Form->Button3);

        // No replace question appears although a/doc.pdf exists, since the files that would land
        // there are refused anyway.
        QCOMPARE(Dialogs->Questions, QStringList());
        QCOMPARE(resultsShown(*Form->BatchResults),
                 (QStringList{QStringLiteral("Not written: the output \"%1\" is the input itself.").arg(first),
                              QStringLiteral("Not written: its output \"%1\" is also that of \"%1\"").arg(first),
                              QStringLiteral("Done")}));
        QCOMPARE(readAll(first), readAll(Fixture("qpdf-sample.pdf")));
        const QString decoded = Work->filePath(QStringLiteral("a/gs-sample.pdf"));
        QVERIFY(!readAll(decoded).contains("/FlateDecode"));
        QCOMPARE(QpdfProblems(decoded), QString());
    }

    void existingCopiesAreReplacedOnlyWhenTheUserSaysSo()
    {
        const QString out = Work->filePath(QStringLiteral("out"));
        const QString stale = QDir(out).filePath(QStringLiteral("gs-sample.pdf"));
        QVERIFY(writeFile(stale, "an older copy"));
        // The single click below takes the first list; an empty list is how a cancelled dialog
        // answers.
        Dialogs->OpenAnswers = {{Fixture("gs-sample.pdf"), Fixture("qpdf-sample.pdf")}, {}};
        QTest::mouseClick(Form->Button1, Qt::LeftButton);

        // Compress is pressed twice, and each press takes one folder and one yes or no.
        Dialogs->FolderAnswers = {out, out};
        Dialogs->ConfirmAnswers = {false, true};
        // After the no, no command starts, so waiting for one would only run into the time limit.
        QTest::mouseClick(Form->Button2, Qt::LeftButton);
        QVERIFY(!Form->IsBusy());
        QVERIFY(!Form->BatchResults);
        QCOMPARE(readAll(stale), QByteArray("an older copy"));
        // The no covers the whole batch: the file that clashed with nothing is not written either.
        QVERIFY(!QFileInfo::exists(QDir(out).filePath(QStringLiteral("qpdf-sample.pdf"))));

        ClickAndWait(*Form, Form->Button2);
        QCOMPARE(Dialogs->Questions.size(), 2);
        // Two files are to be written, but only gs-sample.pdf is already there, hence the 1.
        QCOMPARE(Dialogs->Questions.first(),
                 QStringLiteral("1 of the files to write already exist in %1. Replace them?").arg(out));
        QCOMPARE(resultsShown(*Form->BatchResults), (QStringList{QStringLiteral("Done"), QStringLiteral("Done")}));
        QCOMPARE(QpdfProblems(stale), QString());
    }

    // The list fills while the files are written: it shows the first result while the second file
    // waits for its password.
    void encryptedFilesAskForTheirPasswordAndCancelStopsAfterTheCurrentFile()
    {
        const QString out = Work->filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(out));
        // The last file needs no password, so its "Cancelled" row can only come from the cancelled
        // batch and not from a missing answer.
        const QStringList inputs{encrypt(QStringLiteral("first.pdf")), encrypt(QStringLiteral("second.pdf")),
                                 encrypt(QStringLiteral("third.pdf")), Fixture("gs-sample.pdf")};
        QStringList shownWhileAsked;
        Dialogs->PasswordAnswers = {kUserPassword};
        Dialogs->WhilePasswordAsked = [&] {
            // The current question is already recorded here: the count is 1 for the first file,
            // which is let through, and 2 for the second.
            if (Dialogs->PasswordWrongBefore.size() < 2)
                return;
            shownWhileAsked = resultsShown(*Form->BatchResults);
            // A failed check leaves only this lambda, not the test around it.
            QVERIFY(!Form->Button1->isEnabled());
            // Cancel is pressed while the second file's question is open. With no answer left that
            // file is then skipped, and the two behind it are cancelled.
            QTest::mouseClick(Form->BatchResults->CancelButton, Qt::LeftButton);
        };
        Dialogs->OpenAnswers = {inputs};
        QTest::mouseClick(Form->Button1, Qt::LeftButton);
        Dialogs->FolderAnswers = {out};
        ClickAndWait(*Form, Form->Button2);

        QCOMPARE(shownWhileAsked, (QStringList{QStringLiteral("Done"), QStringLiteral("Waiting"),
                                               QStringLiteral("Waiting"), QStringLiteral("Waiting")}));
        // The second question is about another file, not a retry, so neither entry says that a
        // password was wrong.
        QCOMPARE(Dialogs->PasswordWrongBefore, (QList<bool>{false, false}));
        QCOMPARE(resultsShown(*Form->BatchResults),
                 (QStringList{QStringLiteral("Done"), QStringLiteral("Skipped: no password was given."),
                              QStringLiteral("Cancelled"), QStringLiteral("Cancelled")}));
        // Neither the skipped file nor the cancelled ones may leave anything in the folder.
        QCOMPARE(QDir(out).entryList(QDir::Files), QStringList{QStringLiteral("first.pdf")});
        QCOMPARE(QpdfProblems(QDir(out).filePath(QStringLiteral("first.pdf")),
                              {QStringLiteral("--password=") + kUserPassword}),
                 QString());
        QVERIFY(Form->BatchResults->Summary->text().startsWith(
            QLatin1String("1 of 4 files written, 0 failed, 1 skipped, 2 cancelled.")));

        QTest::mouseClick(Form->BatchResults->CancelButton, Qt::LeftButton);
        // Closing may need a turn of the event loop, so the pointer is polled until it is null.
        QTRY_VERIFY(!Form->BatchResults);
    }

private:
    const QString kUserPassword = QStringLiteral("U");

    // A copy of a fixture encrypted by qpdf under the user password, named name in the test's
    // folder.
    QString encrypt(const QString& name)
    {
        const QString encrypted = Work->filePath(name);
        // qpdf takes the user password, the owner password and the key length, closed by "--", and
        // then the input and output files.
        const TToolRun run = RunTool(QStringLiteral("qpdf"), {QStringLiteral("--encrypt"), kUserPassword,
                                                              QStringLiteral("O"), QStringLiteral("256"),
                                                              QStringLiteral("--"), Fixture("cairo-sample.pdf"),
                                                              encrypted});
        // QVERIFY cannot be used in a function that returns a value, so a failure is only logged
        // here; the file it leaves missing then shows in the result rows.
        if (run.Status != 0)
            qWarning("qpdf could not encrypt the fixture: %s", qPrintable(run.Output));
        return encrypted;
    }
};

int main(int argc, char** argv)
{
    BatchTest test;
    return RunAppTest(test, argc, argv);
}

#include "BatchTest.moc"
