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
    RunCommand([this, name = LocalFileName(fileName), prompt = PasswordPrompt()] {
        FCommands.Load(name, prompt);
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

void TForm1::Button2Click()
{
    // The choice is read now, so what Compress uses is what the window shows.
    const auto algorithm = static_cast<uint8_t>(AlgorithmButtons->checkedId());
    const auto level = static_cast<uint8_t>(LevelButtons->checkedId());
    const bool objectStreams = CheckBox1->isChecked();
    const qz::TImageOptions images = ImageChoice();
    if (!FChosenFiles.isEmpty()) {
        RunBatch(TBatchSettings{TBatchMode::Compress, algorithm, level, objectStreams, images});
        return;
    }
    const QString target = AskSaveTarget(FCommands.HasDocument());
    if (target.isEmpty())
        return;
    RunCommand([this, name = LocalFileName(target), algorithm, level, objectStreams, images] {
        const int64_t outputSize = FCommands.Compress(name, algorithm, level, objectStreams, images);
        const QString imagesLine = images.Mode == qz::TImageMode::Keep
                                       ? QString()
                                       : QString::fromStdString(qz::ImageSavingsText(FCommands.ImageSavings()));
        return ResultMessage(FCommands.InputSize(), outputSize, tr("Compression Done!"), imagesLine);
    });
}

void TForm1::Button3Click()
{
    if (!FChosenFiles.isEmpty()) {
        RunBatch(TBatchSettings{TBatchMode::Decompress});
        return;
    }
    const QString source = Edit1->text();
    const QString target = AskSaveTarget(!source.isEmpty());
    if (target.isEmpty())
        return;
    RunCommand([this, sourceName = LocalFileName(source), targetName = LocalFileName(target), prompt = PasswordPrompt()] {
        const std::optional<int64_t> outputSize = FCommands.Decompress(sourceName, targetName, prompt);
        if (!outputSize)
            return QString();
        return ResultMessage(FCommands.InputSize(), *outputSize, tr("Decompression Done!"));
    });
}

// The component's events arrive on the worker's thread; the widgets change on their own.
void TForm1::WireDocumentEvents(TqzPDFDocument& document)
{
    document.OnIOProgress = [this](TqzCustomPDFDocument*, int32_t percentage) {
        QMetaObject::invokeMethod(this, [this, percentage] { ProgressBar->setValue(percentage); }, Qt::QueuedConnection);
    };
    document.OnStatusMessage = [this](TqzCustomPDFDocument*, const std::string& message) {
        QMetaObject::invokeMethod(
            this, [this, text = QString::fromStdString(message)] { StatusText->setText(text); }, Qt::QueuedConnection);
    };
}

// Asked on the worker's thread; the dialog is shown on the interface thread while the worker waits.
TDocumentCommands::TPasswordPrompt TForm1::PasswordPrompt()
{
    return [this](const std::string& fileName, bool wrongBefore) -> std::optional<std::u16string> {
        std::optional<QString> answer;
        QMetaObject::invokeMethod(
            this, [&] { answer = FDialogs.Password(this, QFile::decodeName(fileName.c_str()), wrongBefore); },
            Qt::BlockingQueuedConnection);
        if (!answer)
            return std::nullopt;
        return answer->toStdU16String();
    };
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
