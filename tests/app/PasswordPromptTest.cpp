// Loading encrypted files through the window: the empty password is tried without asking, a
// refused one brings up the prompt, a wrong answer asks again, and Cancel ends the load quietly.
// The files are encrypted by qpdf, with 128-bit RC4 unless a test says otherwise.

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
const QStringList kRC4128 = {QStringLiteral("128"), QStringLiteral("--use-aes=n")};

} // namespace

class PasswordPromptTest : public TWindowTest {
    Q_OBJECT

private slots:
    // Revisions 2 to 4 take a password as 8-bit text, revisions 5 and 6 as UTF-8: a password
    // beyond any 8-bit code page opens an AES-256 file.
    void aWrongPasswordIsAskedForAgainAndTheRightOneOpensTheFile_data()
    {
        QTest::addColumn<QString>("userPassword");
        QTest::addColumn<QStringList>("encryption");
        QTest::newRow("rc4-128") << kUserPassword << kRC4128;
        QTest::newRow("aes-256-unicode") << QStringLiteral("Grüße-密码-🔑") << QStringList{QStringLiteral("256")};
    }

    void aWrongPasswordIsAskedForAgainAndTheRightOneOpensTheFile()
    {
        QFETCH(QString, userPassword);
        QFETCH(QStringList, encryption);
        const QString input = encrypt(userPassword, encryption);
        QList<bool> buttonsEnabledWhileAsked;
        Dialogs->WhilePasswordAsked = [&] {
            for (QPushButton* button : {Form->Button1, Form->Button2, Form->Button3, Form->Button4})
                buttonsEnabledWhileAsked.append(button->isEnabled());
        };
        Dialogs->PasswordAnswers = {QStringLiteral("wrong"), userPassword};
        Dialogs->OpenAnswers = {{input}};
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
        const QStringList password{QStringLiteral("--password=") + userPassword};
        QCOMPARE(QpdfProblems(output, password), QString());
        const QStringList renderPassword{QStringLiteral("-upw"), userPassword};
        QCOMPARE(RenderPages(output, Work->filePath(QStringLiteral("output-pages")), renderPassword),
                 RenderPages(input, Work->filePath(QStringLiteral("input-pages")), renderPassword));
    }

    void cancellingThePromptEndsTheLoadWithNothingToSave()
    {
        Dialogs->OpenAnswers = {{encrypt(kUserPassword)}};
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
    // A copy of a fixture encrypted under userPassword; encryption gives qpdf's key length and
    // options.
    QString encrypt(const QString& userPassword, const QStringList& encryption = kRC4128)
    {
        const QString encrypted = Work->filePath(QStringLiteral("encrypted.pdf"));
        const TToolRun run = RunTool(QStringLiteral("qpdf"), QStringList{QStringLiteral("--allow-weak-crypto"),
                                                                         QStringLiteral("--encrypt"), userPassword,
                                                                         kOwnerPassword} +
                                                                 encryption +
                                                                 QStringList{QStringLiteral("--"),
                                                                             Fixture("cairo-sample.pdf"), encrypted});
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
