// The window's commands on several files: the files chosen together are written one after the
// other into a folder asked for once, on a thread of the pool, while a list shows each result as
// it comes. A file that fails does not stop the others; Cancel stops after the file being written.

#include "TForm1.h"

#include "TBatchDialog.h"
#include "TUserDialogs.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

void TForm1::ChooseFiles(const QStringList& fileNames)
{
    FChosenFiles = fileNames;
    QStringList shown;
    for (const QString& fileName : fileNames)
        shown.append(QLatin1Char('"') + QFileInfo(fileName).fileName() + QLatin1Char('"'));
    Edit1->setText(tr("%n files: ", nullptr, static_cast<int>(fileNames.size())) + shown.join(QLatin1Char(' ')));
    Edit1->setCursorPosition(0);
    RememberFolder(QFileInfo(fileNames.constFirst()).absolutePath());
}

void TForm1::ForgetChosenFiles()
{
    FChosenFiles.clear();
}

void TForm1::RunBatch(const qz::TJobSettings& settings)
{
    const QString folder = FDialogs.FolderName(this, FLastFolder);
    if (folder.isEmpty())
        return;
    RememberFolder(folder);
    std::vector<TBatchItem> items = PlanBatch(FChosenFiles, folder);
    const auto replaced = std::count_if(items.cbegin(), items.cend(), [](const TBatchItem& item) {
        return item.Refusal.isEmpty() && QFileInfo::exists(item.Output);
    });
    if (replaced > 0 &&
        !FDialogs.Confirm(this, tr("%n of the files to write already exist in %1. Replace them?", nullptr,
                                   static_cast<int>(replaced))
                                    .arg(folder)))
        return;

    if (BatchResults)
        BatchResults->deleteLater();
    BatchResults = new TBatchDialog(items, folder, this);
    BatchResults->setAttribute(Qt::WA_DeleteOnClose);
    auto cancel = std::make_shared<std::atomic_bool>(false);
    FBatchCancel = cancel;
    connect(BatchResults, &TBatchDialog::CancelRequested, this, [cancel] { *cancel = true; });
    BatchResults->show();

    RunCommand([this, items = std::move(items), settings, cancel] {
        const qz::TJobEvents events = DocumentEvents();
        for (size_t index = 0; index < items.size() && !*cancel; ++index) {
            const TBatchOutcome outcome = RunBatchItem(items[index], settings, events);
            QMetaObject::invokeMethod(
                this,
                [this, index, outcome] {
                    if (BatchResults)
                        BatchResults->ShowOutcome(static_cast<int>(index), outcome);
                },
                Qt::QueuedConnection);
        }
        return QString();
    });
}
