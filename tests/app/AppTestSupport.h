#pragma once

// What the window's tests share: dialogs that answer from a script and record what the window
// told the user, the outside tools that judge a written file, and a way to run one command.

#include "TForm1.h"
#include "TUserDialogs.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;

namespace apptest {

// Answers each dialog with the next scripted answer (cancels it when none is left) and records
// every question and message.
class TFakeDialogs : public TUserDialogs {
public:
    QStringList OpenFileNames(QWidget* parent, const QString& folder) override;
    QString SaveFileName(QWidget* parent, const QString& folder) override;
    QString FolderName(QWidget* parent, const QString& folder) override;
    bool Confirm(QWidget* parent, const QString& question) override;
    std::optional<QString> Password(QWidget* parent, const QString& fileName, bool wrongBefore) override;
    void ShowMessage(QWidget* parent, const QString& text) override;
    void ShowError(QWidget* parent, const QString& text) override;

    std::deque<QStringList> OpenAnswers; // the files chosen in each open dialog
    std::deque<QString> SaveAnswers;
    std::deque<QString> FolderAnswers;
    std::deque<bool> ConfirmAnswers; // a question is answered no once these run out
    std::deque<QString> PasswordAnswers; // the password dialog is cancelled once these run out
    std::function<void()> WhilePasswordAsked; // runs while the password dialog would be open

    QStringList OpenFolders; // the folder each open dialog started in
    int SaveQuestions = 0;
    QStringList Questions;
    QList<bool> PasswordWrongBefore; // one entry per password question
    QStringList Messages;
    QStringList Errors;
};

// Gives each test a fresh window, shown and active, with scripted dialogs and a folder of its own.
class TWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

protected:
    std::unique_ptr<QTemporaryDir> Work;
    std::unique_ptr<TFakeDialogs> Dialogs;
    std::unique_ptr<TForm1> Form;
};

// Clicks button and, when that starts a command, waits until the command ended.
void ClickAndWait(TForm1& form, QAbstractButton* button);
// Runs fn, which starts a command, and waits until the command ended.
void WaitForCommand(TForm1& form, const std::function<void()>& start);

// A file from tests/fixtures.
QString Fixture(const char* name);

struct TToolRun {
    int Status = -1;
    QString Output; // standard output and standard error together
};
TToolRun RunTool(const QString& program, const QStringList& arguments);

// What qpdf --check finds wrong with file, or empty when it finds nothing.
QString QpdfProblems(const QString& file, const QStringList& extraArguments = {});
// Every page of file rendered at 50 dpi, in page order.
QList<QByteArray> RenderPages(const QString& file, const QString& directory, const QStringList& extraArguments = {});

// The result message for a file of inputSize bytes written as outputPath.
QString Report(qint64 inputSize, const QString& outputPath, const char* doneLine);

// Runs the Qt Test object under an application named as Brevlet's, with settings kept in a
// folder of its own so that no run sees the user's or another run's.
int RunAppTest(QObject& test, int argc, char** argv);
} // namespace apptest
