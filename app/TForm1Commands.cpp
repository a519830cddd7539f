// The window's commands. Each reads what the widgets show and asks the user on the interface
// thread, then hands the document work to a thread of the pool; the result or the error is shown
// when the work ends.

#include "TForm1.h"

#include "TBatchDialog.h"
#include "TFileNames.h"
#include "TMessages.h"
#include "TUserDialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>

namespace {

const char* const kLoadFirst = "Load a PDF file first.";

// The PDF files among what is being dropped.
QStringList droppedPdfFiles(const QMimeData* data)
{
    QStringList files;
    if (data == nullptr || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0)
            files.append(url.toLocalFile());
    }
    return files;
}

} // namespace

void TForm1::Button1Click()
{
    const QStringList fileNames = FDialogs.OpenFileNames(this, FLastFolder);
    if (fileNames.size() == 1)
        LoadFile(fileNames.constFirst());
    else if (!fileNames.isEmpty())
        ChooseFiles(fileNames);
}

void TForm1::LoadFile(const QString& fileName)
{
    ForgetChosenFiles();
    Edit1->setText(fileName);
    RememberFolder(QFileInfo(fileName).absolutePath());
    RunCommand([this, name = LocalFileName(fileName)] {
        FCommands.Load(name);
        return QString();
    });
}

// Saving a document that was never loaded would write an empty file and call it a success, so
// without one the user is told to load one instead of being asked for a name.
QString TForm1::AskSaveTarget(bool haveDocument)
{
    if (!haveDocument) {
        FDialogs.ShowError(this, QString::fromLatin1(kLoadFirst));
        return QString();
    }
    const QString target = FDialogs.SaveFileName(this, FLastFolder);
    if (!target.isEmpty())
        RememberFolder(QFileInfo(target).absolutePath());
    return target;
}

qz::TJobSettings TForm1::CompressChoice() const
{
    qz::TJobSettings settings;
    settings.Mode = qz::TJobMode::Compress;
    settings.Algorithm = static_cast<qz::TAlgorithm>(AlgorithmButtons->checkedId());
    settings.Level = static_cast<qz::TLevel>(LevelButtons->checkedId());
    settings.ObjectStreams = CheckBox1->isChecked();
    settings.Images = ImageChoice();
    // A size to fit in reduces images, with the quality its search chooses; a resolution stays
    // the user's ceiling only where Reduce shows one.
    settings.TargetSize = TargetSizeChoice();
    if (settings.TargetSize) {
        settings.Images.DpiIsCeiling = settings.Images.Mode == qz::TImageMode::Reduce && settings.Images.DpiIsCeiling;
        settings.Images.Mode = qz::TImageMode::Reduce;
        settings.Images.JpegQuality = qz::TImageOptions::kAutoJpegQuality;
    }
    settings.ConvertFonts = CheckBox2->isChecked();
    return settings;
}

void TForm1::Button2Click()
{
    // The choice is read now, so what Compress uses is what the window shows.
    const qz::TJobSettings settings = CompressChoice();
    if (!FChosenFiles.isEmpty()) {
        RunBatch(settings);
        return;
    }
    const QString target = AskSaveTarget(FCommands.HasDocument());
    if (target.isEmpty())
        return;
    RunCommand([this, name = LocalFileName(target), settings] {
        return ResultMessage(FCommands.Compress(name, settings), tr("Compression Done!"));
    });
}

void TForm1::Button3Click()
{
    if (!FChosenFiles.isEmpty()) {
        qz::TJobSettings settings;
        settings.Mode = qz::TJobMode::Decompress;
        RunBatch(settings);
        return;
    }
    const QString source = Edit1->text();
    const QString target = AskSaveTarget(!source.isEmpty());
    if (target.isEmpty())
        return;
    RunCommand([this, sourceName = LocalFileName(source), targetName = LocalFileName(target)] {
        const qz::TJobOutcome outcome = FCommands.Decompress(sourceName, targetName);
        if (outcome.Status == qz::TJobStatus::Skipped)
            return QString();
        return ResultMessage(outcome, tr("Decompression Done!"));
    });
}

// The events arrive on the worker's thread; the widgets change on their own, and the password
// dialog is shown on the interface thread while the worker waits.
qz::TJobEvents TForm1::DocumentEvents()
{
    qz::TJobEvents events;
    events.OnPercent = [this](int32_t percentage) {
        QMetaObject::invokeMethod(this, [this, percentage] { ProgressBar->setValue(percentage); }, Qt::QueuedConnection);
    };
    events.OnStatus = [this](const std::string& message) {
        QMetaObject::invokeMethod(
            this, [this, text = QString::fromStdString(message)] { StatusText->setText(text); }, Qt::QueuedConnection);
    };
    events.AskPassword = [this](const std::string& fileName, bool wrongBefore) -> std::optional<std::u16string> {
        std::optional<QString> answer;
        QMetaObject::invokeMethod(
            this, [&] { answer = FDialogs.Password(this, QFile::decodeName(fileName.c_str()), wrongBefore); },
            Qt::BlockingQueuedConnection);
        if (!answer)
            return std::nullopt;
        return answer->toStdU16String();
    };
    events.ConfirmBreakingSignature = [this](const std::string& fileName, const std::string& reason) {
        bool goOn = false;
        QMetaObject::invokeMethod(
            this,
            [&] {
                goOn = FDialogs.Confirm(this, tr("%1 is signed (%2). Writing it again breaks the signature. Write it all "
                                                 "the same?")
                                                  .arg(QFile::decodeName(fileName.c_str()), QString::fromStdString(reason)));
            },
            Qt::BlockingQueuedConnection);
        return goOn;
    };
    return events;
}

void TForm1::RunCommand(std::function<QString()> work)
{
    SetBusy(true);
    FWatcher.setFuture(QtConcurrent::run([work = std::move(work)] {
        try {
            return TCommandOutcome{work(), false};
        } catch (const std::exception& error) {
            return TCommandOutcome{QString::fromStdString(error.what()), true};
        }
    }));
}

void TForm1::CommandDone()
{
    const TCommandOutcome outcome = FWatcher.result();
    SetBusy(false);
    if (BatchResults && BatchResults->IsRunning())
        BatchResults->Finish();
    if (outcome.Failed)
        FDialogs.ShowError(this, ErrorText(outcome.Text));
    else if (!outcome.Text.isEmpty())
        FDialogs.ShowMessage(this, outcome.Text);
    emit CommandFinished();
    if (FCloseWhenIdle)
        close();
}

bool TForm1::IsBusy() const
{
    return FWatcher.isRunning();
}

void TForm1::SetBusy(bool busy)
{
    for (QPushButton* button : {Button1, Button2, Button3, Button4})
        button->setEnabled(!busy);
    ProgressBar->setValue(0);
    ProgressBar->setVisible(busy);
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // The document is being written: the window closes once that is done.
    if (IsBusy()) {
        FCloseWhenIdle = true;
        if (BatchResults)
            BatchResults->RequestCancel();
        event->ignore();
        return;
    }
    event->accept();
}

void TForm1::dragEnterEvent(QDragEnterEvent* event)
{
    if (!IsBusy() && !droppedPdfFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event)
{
    const QStringList fileNames = droppedPdfFiles(event->mimeData());
    if (IsBusy() || fileNames.isEmpty())
        return;
    event->acceptProposedAction();
    if (fileNames.size() == 1)
        LoadFile(fileNames.constFirst());
    else
        ChooseFiles(fileNames);
}
