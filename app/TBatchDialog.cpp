/*
 * Shows a run over several files as a list and does none of the file work itself. The constructor
 * adds one row per item and an equally long vector of empty outcomes, so one index serves both.
 * ShowOutcome fills in a row as its file ends, Finish closes the run, and both rebuild the summary
 * from the stored outcomes. Until Finish clears FRunning, the button, Escape and the window's
 * close button can only ask for cancellation.
 */
#include "TBatchDialog.h"

#include "TMessages.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int kWidth = 720;
constexpr int kHeight = 360;

} // namespace

TBatchDialog::TBatchDialog(const std::vector<TBatchItem>& items, const QString& folder, QWidget* parent)
    : QDialog(parent), FOutcomes(items.size()), FFolder(folder)
{
    setWindowTitle(tr("Brevlet: %1").arg(QDir::toNativeSeparators(folder)));
    Results = new QTreeWidget(this);
    Results->setRootIsDecorated(false);
    Results->setHeaderLabels({tr("File"), tr("Bytes in"), tr("Bytes out"), tr("Saving"), tr("Result")});
    for (int column : {ColumnFile, ColumnInputSize, ColumnOutputSize, ColumnSaving})
        Results->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    Results->header()->setStretchLastSection(true);
    for (const TBatchItem& item : items) {
        // Constructing the row with the tree as parent appends it, which keeps row order equal to
        // item order.
        auto* row = new QTreeWidgetItem(Results);
        row->setText(ColumnFile, QFileInfo(item.Input).fileName());
        row->setToolTip(ColumnFile, QDir::toNativeSeparators(item.Input));
        for (int column : {ColumnInputSize, ColumnOutputSize, ColumnSaving})
            row->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
        row->setText(ColumnResult, tr("Waiting"));
    }
    Progress = new QProgressBar(this);
    // The bar counts files, not bytes. Qt would show a range of 0 to 0, from an empty list, as a
    // busy indicator.
    Progress->setRange(0, static_cast<int>(items.size()));
    Progress->setValue(0);
    Summary = new QLabel(this);
    Summary->setWordWrap(true);
    CancelButton = new QPushButton(tr("Cancel"), this);
    connect(CancelButton, &QPushButton::clicked, this, &TBatchDialog::CancelOrClose);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Results, 1);
    layout->addWidget(Progress);
    layout->addWidget(Summary);
    layout->addWidget(CancelButton, 0, Qt::AlignRight);
    resize(kWidth, kHeight);
    UpdateSummary();
}

// Call this once per item: each call moves the bar on by one, whereas the summary counts stored
// outcomes, so a repeated index would make the two disagree.
void TBatchDialog::ShowOutcome(int index, const TBatchOutcome& outcome)
{
    // The checked at() throws for an index outside the list, a negative one included, before the
    // row pointer is used.
    FOutcomes.at(static_cast<size_t>(index)) = outcome;
    QTreeWidgetItem* row = Results->topLevelItem(index);
    row->setText(ColumnInputSize, QString::number(outcome.InputSize));
    if (outcome.Status == TBatchStatus::Done) {
        row->setText(ColumnOutputSize, QString::number(outcome.OutputSize));
        row->setText(ColumnSaving, SavingText(outcome.InputSize, outcome.OutputSize));
        if (outcome.Warnings.isEmpty()) {
            row->setText(ColumnResult, tr("Done"));
        } else {
            // A repaired file is done, but not silently: the list says what was damaged.
            row->setText(ColumnResult, tr("Done, with %n warning(s)", nullptr, static_cast<int>(outcome.Warnings.size())));
            row->setToolTip(ColumnResult, outcome.Warnings.join(QLatin1Char('\n')));
        }
    } else {
        row->setText(ColumnResult, outcome.Message);
        row->setToolTip(ColumnResult, outcome.Message);
    }
    Results->scrollToItem(row);
    Progress->setValue(Progress->value() + 1);
    UpdateSummary();
}

void TBatchDialog::Finish()
{
    // Cleared before UpdateSummary, which picks its final wording by this flag, and before the
    // button is enabled as Close.
    FRunning = false;
    for (int index = 0; index < Results->topLevelItemCount(); ++index)
        if (!FOutcomes[static_cast<size_t>(index)])
            Results->topLevelItem(index)->setText(ColumnResult, tr("Cancelled"));
    CancelButton->setText(tr("Close"));
    CancelButton->setEnabled(true);
    UpdateSummary();
}

void TBatchDialog::RequestCancel()
{
    // The button is disabled after the first request, but Escape still gets here through reject,
    // so FCancelled keeps the signal from being emitted twice.
    if (!FRunning || FCancelled)
        return;
    FCancelled = true;
    CancelButton->setText(tr("Cancelling..."));
    CancelButton->setEnabled(false);
    emit CancelRequested();
}

void TBatchDialog::CancelOrClose()
{
    if (FRunning)
        RequestCancel();
    else
        accept();
}

// Escape and the window's close button cancel the work first; the list stays until it has ended.
void TBatchDialog::reject()
{
    if (FRunning)
        RequestCancel();
    else
        QDialog::reject();
}

// Recounts everything from FOutcomes, so no running totals need to be kept in step. With 5 files,
// 2 done and 1 failed, it reads "3 of 5 files." during the run; if Finish comes then, it reads 2
// of 5 written, 1 failed, 0 skipped and 5 - 3 = 2 cancelled.
void TBatchDialog::UpdateSummary()
{
    int done = 0;
    int failed = 0;
    int skipped = 0;
    int64_t bytesIn = 0;
    int64_t bytesOut = 0;
    for (const std::optional<TBatchOutcome>& outcome : FOutcomes) {
        if (!outcome)
            continue;
        switch (outcome->Status) {
        case TBatchStatus::Done:
            ++done;
            // Only written files add to the totals, so the overall saving compares the inputs and
            // outputs of the same files.
            bytesIn += outcome->InputSize;
            bytesOut += outcome->OutputSize;
            break;
        case TBatchStatus::Failed:
            ++failed;
            break;
        case TBatchStatus::Skipped:
            ++skipped;
            break;
        }
    }
    const int total = static_cast<int>(FOutcomes.size());
    const int ended = done + failed + skipped;
    QString text = FRunning ? tr("%1 of %2 files.").arg(ended).arg(total)
                            : tr("%1 of %2 files written, %3 failed, %4 skipped, %5 cancelled.")
                                  .arg(done)
                                  .arg(total)
                                  .arg(failed)
                                  .arg(skipped)
                                  .arg(total - ended);
    if (done > 0)
        text += QLatin1Char(' ') + tr("Written: %1==>%2 bytes, %3 saved.")
                                       .arg(bytesIn)
                                       .arg(bytesOut)
                                       .arg(SavingText(bytesIn, bytesOut));
    Summary->setText(text);
}
