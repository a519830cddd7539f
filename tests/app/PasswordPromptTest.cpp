// Loading encrypted files through the window: the empty password is tried without asking, a
// refused one brings up the prompt, a wrong answer asks again, and Cancel ends the load quietly.
// The files are encrypted by qpdf with 128-bit RC4.

#include "AppTestSupport.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace apptest;

namespace {

const QString kUserPassword = QStringLiteral("U");
const QString kOwnerPassword = QStringLiteral("O");

} // namespace

class PasswordPromptTest : public TWindowTest {
    Q_OBJECT

private slots:
    void aWrongPasswordIsAskedForAgainAndTheRightOneOpensTheFile()
    {
        const QString input = encrypt(kUserPassword);
        QList<bool> buttonsEnabledWhileAsked;
        Dialogs->WhilePasswordAsked = [&] {
            for (QPushButton* button : {Form->Button1, Form->Button2, Form->Button3, Form->Button4})
                buttonsEnabledWhileAsked.append(button->isEnabled());
        };
        Dialogs->PasswordAnswers = {QStringLiteral("wrong"), kUserPassword};
        Dialogs->OpenAnswers = {input};
        ClickAndWait(*Form, Form->Button1);

        QCOMPARE(Dialogs->Errors, QStringList());
        QCOMPARE(Dialogs->PasswordWrongBefore, (QList<bool>{false, true}));
        QVERIFY(!buttonsEnabledWhileAsked.isEmpty());
        QVERIFY(!buttonsEnabledWhileAsked.contains(true));

        // The copy is encrypted as the input was, and opens with the same password.
        const QString output = Work->filePath(QStringLiteral("compressed.pdf"));
        Dialogs->SaveAnswers = {output};
        ClickAndWait(*Form, Form->Button2);
        QCOMPARE(Dialogs->Errors, QStringList());
        QCOMPARE(Dialogs->Messages, QStringList{Report(QFileInfo(input).size(), output, "Compression Done!")});
        const QStringList password{QStringLiteral("--password=") + kUserPassword};
        QCOMPARE(QpdfProblems(output, password), QString());
        const QStringList renderPassword{QStringLiteral("-upw"), kUserPassword};
        QCOMPARE(RenderPages(output, Work->filePath(QStringLiteral("output-pages")), renderPassword),
                 RenderPages(input, Work->filePath(QStringLiteral("input-pages")), renderPassword));
    }

    void cancellingThePromptEndsTheLoadWithNothingToSave()
    {
        Dialogs->OpenAnswers = {encrypt(kUserPassword)};
        ClickAndWait(*Form, Form->Button1);
        QCOMPARE(Dialogs->PasswordWrongBefore, QList<bool>{false});
        QCOMPARE(Dialogs->Errors, QStringList());
        QCOMPARE(Dialogs->Messages, QStringList());

        QTest::mouseClick(Form->Button2, Qt::LeftButton);
        QCOMPARE(Dialogs->Errors, QStringList{QStringLiteral("Load a PDF file first.")});
    }

    void aFileTheEmptyPasswordOpensAsksNothing()
    {
        const QString input = encrypt(QString());
        const QString output = Work->filePath(QStringLiteral("decoded.pdf"));
        Form->Edit1->setText(input);
        Dialogs->SaveAnswers = {output};
        ClickAndWait(*Form, Form->Button3);
        QCOMPARE(Dialogs->PasswordWrongBefore, QList<bool>());
        QCOMPARE(Dialogs->Errors, QStringList());
        QCOMPARE(Dialogs->Messages, QStringList{Report(QFileInfo(input).size(), output, "Decompression Done!")});
        QCOMPARE(QpdfProblems(output), QString());
    }

private:
    // A copy of a fixture encrypted with 128-bit RC4 under userPassword.
    QString encrypt(const QString& userPassword)
    {
        const QString encrypted = Work->filePath(QStringLiteral("encrypted.pdf"));
        const TToolRun run = RunTool(QStringLiteral("qpdf"),
                                     {QStringLiteral("--allow-weak-crypto"), QStringLiteral("--encrypt"), userPassword,
                                      kOwnerPassword, QStringLiteral("128"), QStringLiteral("--use-aes=n"),
                                      QStringLiteral("--"), Fixture("cairo-sample.pdf"), encrypted});
        if (run.Status != 0)
            qWarning("qpdf could not encrypt the fixture: %s", qPrintable(run.Output));
        return encrypted;
    }

};

int main(int argc, char** argv)
{
    PasswordPromptTest test;
    return RunAppTest(test, argc, argv);
}

#include "PasswordPromptTest.moc"
