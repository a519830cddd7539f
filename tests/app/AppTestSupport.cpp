/*
 * Window tests queue dialog answers here, start a command, wait for its CommandFinished signal and
 * then compare what the dialogs recorded and what outside tools say of the written file. The
 * window, its dialogs and its work folder are made anew for each test, while the settings folder
 * lasts for the whole run of the program.
 */
#include "AppTestSupport.h"

#include "qzJobOutcome.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace apptest {

namespace {

constexpr int kCommandTimeoutMs = 60000;
constexpr int kToolTimeoutMs = 60000;

template <class T>
T takeFront(std::deque<T>& answers, T whenEmpty)
{
    if (answers.empty())
        return whenEmpty;
    // The answer is moved out before pop_front destroys the element it came from.
    T answer = std::move(answers.front());
    answers.pop_front();
    return answer;
}

} // namespace

QStringList TFakeDialogs::OpenFileNames(QWidget*, const QString& folder)
{
    OpenFolders.append(folder);
    return takeFront(OpenAnswers, QStringList());
}

QString TFakeDialogs::SaveFileName(QWidget*, const QString&)
{
    ++SaveQuestions;
    return takeFront(SaveAnswers, QString());
}

QString TFakeDialogs::FolderName(QWidget*, const QString&)
{
    return takeFront(FolderAnswers, QString());
}

bool TFakeDialogs::Confirm(QWidget*, const QString& question)
{
    Questions.append(question);
    return takeFront(ConfirmAnswers, false);
}

// The question is recorded before the callback runs, so the callback can count it, and the queue
// is looked at afterwards, so the callback may still add an answer. nullopt means cancelled, which
// differs from an empty password.
std::optional<QString> TFakeDialogs::Password(QWidget*, const QString&, bool wrongBefore)
{
    PasswordWrongBefore.append(wrongBefore);
    if (WhilePasswordAsked)
        WhilePasswordAsked();
    if (PasswordAnswers.empty())
        return std::nullopt;
    return takeFront(PasswordAnswers, QString());
}

void TFakeDialogs::ShowMessage(QWidget*, const QString& text)
{
    Messages.append(text);
}

void TFakeDialogs::ShowError(QWidget*, const QString& text)
{
    Errors.append(text);
}

void TWindowTest::init()
{
    Work = std::make_unique<QTemporaryDir>();
    QVERIFY(Work->isValid());
    Dialogs = std::make_unique<TFakeDialogs>();
    Form = std::make_unique<TForm1>(*Dialogs);
    Form->show();
    QVERIFY(QTest::qWaitForWindowActive(Form.get()));
}

void TWindowTest::cleanup()
{
    // The window goes before the dialogs it was given; those stay until the next init() replaces
    // them.
    Form.reset();
}

void WaitForCommand(TForm1& form, const std::function<void()>& start)
{
    // The spy listens before start() runs, so a command that ends inside start() is counted.
    // Waiting then would be for a second signal and would run into the time limit.
    QSignalSpy finished(&form, &TForm1::CommandFinished);
    start();
    if (finished.isEmpty())
        QVERIFY(finished.wait(kCommandTimeoutMs));
}

void ClickAndWait(TForm1& form, QAbstractButton* button)
{
    WaitForCommand(form, [button] { QTest::mouseClick(button, Qt::LeftButton); });
}

QString Fixture(const char* name)
{
    return QStringLiteral(BREVLET_FIXTURES_DIR "/") + QLatin1String(name);
}

TToolRun RunTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    TToolRun run;
    // A program that cannot start, crashes or exceeds the limit leaves Status at -1, so a
    // comparison with 0 fails as it does for an error exit.
    if (!process.waitForFinished(kToolTimeoutMs) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.Status = process.exitCode();
    run.Output = QString::fromLocal8Bit(process.readAll());
    return run;
}

QString QpdfProblems(const QString& file, const QStringList& extraArguments)
{
    const TToolRun run = RunTool(QStringLiteral("qpdf"), extraArguments + QStringList{QStringLiteral("--check"), file});
    return run.Status == 0 ? QString() : QStringLiteral("qpdf --check: ") + run.Output;
}

QList<QByteArray> RenderPages(const QString& file, const QString& directory, const QStringList& extraArguments)
{
    // The whole directory is read back below, so each rendering needs a directory of its own;
    // pages left by an earlier one would be counted in.
    QDir().mkpath(directory);
    const QString prefix = directory + QStringLiteral("/page");
    const TToolRun run = RunTool(QStringLiteral("pdftoppm"),
                                 extraArguments + QStringList{QStringLiteral("-r"), QStringLiteral("50"), file, prefix});
    QList<QByteArray> pages;
    if (run.Status != 0)
        return pages;
    // pdftoppm pads the page numbers to one width, so the names sort in page order.
    for (const QFileInfo& image : QDir(directory).entryInfoList(QDir::Files, QDir::Name)) {
        QFile page(image.absoluteFilePath());
        if (page.open(QIODevice::ReadOnly))
            pages.append(page.readAll());
    }
    return pages;
}

QString Report(qint64 inputSize, const QString& outputPath, const char* doneLine)
{
    return QString::fromStdString(qz::SizeText(inputSize, QFileInfo(outputPath).size())) + QLatin1String("\n\n") +
           QLatin1String(doneLine);
}

} // namespace apptest

int apptest::RunAppTest(QObject& test, int argc, char** argv)
{
    // The folder is declared before the application and so outlives it. The variable is set first
    // because Qt looks there for the user's settings.
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brevlet"));
    QApplication::setOrganizationName(QStringLiteral("Brevlet"));
    return QTest::qExec(&test, argc, argv);
}
