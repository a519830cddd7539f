#pragma once

// The list of results of a command on several files: one row per file with its sizes and the
// saving, or why it was not written; a bar of files done; Cancel while the files are written,
// Close once they are.

#include "TBatchJob.h"

#include <QDialog>

#include <optional>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;

class TBatchDialog : public QDialog {
    Q_OBJECT

public:
    enum TColumn { ColumnFile, ColumnInputSize, ColumnOutputSize, ColumnSaving, ColumnResult, ColumnCount };

    TBatchDialog(const std::vector<TBatchItem>& items, const QString& folder, QWidget* parent);

    // The file at index ended as outcome.
    void ShowOutcome(int index, const TBatchOutcome& outcome);
    // No more outcomes come; the files without one were cancelled.
    void Finish();
    bool IsRunning() const { return FRunning; }
    // Asks the work to stop after the file being written.
    void RequestCancel();

    QTreeWidget* Results = nullptr;
    QProgressBar* Progress = nullptr;
    QLabel* Summary = nullptr;
    QPushButton* CancelButton = nullptr;

signals:
    void CancelRequested();

public slots:
    void reject() override;

private:
    void CancelOrClose();
    void UpdateSummary();

    std::vector<std::optional<TBatchOutcome>> FOutcomes;
    QString FFolder;
    bool FRunning = true;
    bool FCancelled = false;
};
