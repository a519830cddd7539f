#pragma once

// Brevlet's main window: pick a PDF file, or several, choose an algorithm and a level, and write
// compressed or decoded copies. The window only wires widgets to TDocumentCommands and
// TBatchJob, which do the work off the interface thread, and to TUserDialogs, which asks and
// tells the user.

#include "TBatchJob.h"
#include "TDocumentCommands.h"

#include <QFutureWatcher>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

#include <cstdint>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class TBatchDialog;
class QSpinBox;
class TUserDialogs;

// How a command run off the interface thread ended: a text to show, or an error's message.
struct TCommandOutcome {
    QString Text; // empty: nothing to show
    bool Failed = false;
};

class TForm1 : public QMainWindow {
    Q_OBJECT

public:
    explicit TForm1(TUserDialogs& dialogs, QWidget* parent = nullptr);
    ~TForm1() override;

    // Loads fileName as Load does after its dialog; also the way in for a dropped file and for a
    // file named on the command line.
    void LoadFile(const QString& fileName);
    // Takes several files for Compress and Decompress, which then write a copy of each into a
    // folder; also the way in for several dropped files.
    void ChooseFiles(const QStringList& fileNames);
    // A command is running.
    bool IsBusy() const;

    // The window's controls, named as in its definition.
    QGroupBox* GroupBox1 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QPushButton* Button1 = nullptr;
    QGroupBox* RadioGroup1 = nullptr;
    QButtonGroup* AlgorithmButtons = nullptr; // the items of RadioGroup1; ids are algorithm codes
    QGroupBox* RadioGroup2 = nullptr;
    QButtonGroup* LevelButtons = nullptr; // the items of RadioGroup2; ids are level codes
    QGroupBox* RadioGroup3 = nullptr;
    QButtonGroup* ImageButtons = nullptr; // the items of RadioGroup3; ids are qz::TImageMode codes
    QSpinBox* ImageDpi = nullptr;         // the resolution Reduce brings images down to
    QSpinBox* JpegQuality = nullptr;      // the JPEG quality Reduce writes images at
    QCheckBox* FitInSize = nullptr;       // "Fit in": images reduced as far as FitMegabytes needs
    QDoubleSpinBox* FitMegabytes = nullptr;
    QCheckBox* CheckBox1 = nullptr;       // compress into object streams (stored between runs)
    QCheckBox* CheckBox2 = nullptr;       // optimise fonts losslessly (stored between runs)
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* Button4 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QLabel* StatusText = nullptr;
    // The results of the last command on several files, while its list is open.
    QPointer<TBatchDialog> BatchResults;

public slots:
    void FormCreate();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Label4Click();

signals:
    // A command ended and its result or error has been shown.
    void CommandFinished();

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void CreateControls();
    void ArrangeControls();
    void SetTabOrder();
    // What the document work tells the window: progress, status, the password question.
    qz::TJobEvents DocumentEvents();

    QString AskSaveTarget(bool haveDocument);
    void RunCommand(std::function<QString()> work);
    void CommandDone();
    void SetBusy(bool busy);
    void RememberFolder(const QString& folder);
    void RunBatch(const qz::TJobSettings& settings);
    // The compress choice the window shows.
    qz::TJobSettings CompressChoice() const;
    void ForgetChosenFiles();
    QGroupBox* MakeImageGroup();
    // The image choice as shown, and as stored between runs.
    qz::TImageOptions ImageChoice() const;
    // The size the output must fit in, when "Fit in" is checked.
    std::optional<int64_t> TargetSizeChoice() const;
    void RememberImageChoice();
    void ShowRememberedImageChoice();
    void EnableReduceSettings();
    // The two boxes as stored between runs: object streams checked until the user clears it,
    // fonts cleared until the user checks it.
    void ShowRememberedBoxes();

    TUserDialogs& FDialogs;
    TDocumentCommands FCommands;
    QFutureWatcher<TCommandOutcome> FWatcher;
    QString FLastFolder;
    QStringList FChosenFiles; // several files taken for the next command; empty for one
    std::shared_ptr<std::atomic_bool> FBatchCancel;
    bool FCloseWhenIdle = false;
};
