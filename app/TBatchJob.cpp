#include "TBatchJob.h"

#include "TFileNames.h"
#include "TMessages.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <exception>

namespace {

// Where the save of a copy named fileName writes.
QString savedName(const QString& fileName)
{
    return QFile::decodeName(TqzCustomPDFDocument::SaveTargetName(LocalFileName(fileName)).c_str());
}

bool sameFile(const QString& first, const QString& second)
{
    const QFileInfo firstInfo(first);
    const QFileInfo secondInfo(second);
    if (firstInfo.exists() && secondInfo.exists())
        return firstInfo.canonicalFilePath() == secondInfo.canonicalFilePath();
    return firstInfo.absoluteFilePath() == secondInfo.absoluteFilePath();
}

} // namespace

std::vector<TBatchItem> PlanBatch(const QStringList& inputs, const QString& folder)
{
    const QDir target(folder);
    std::vector<TBatchItem> items;
    QSet<QString> outputs;
    for (const QString& input : inputs) {
        TBatchItem item{input, savedName(target.absoluteFilePath(QFileInfo(input).fileName())), QString()};
        if (sameFile(item.Input, item.Output))
            item.Refusal = QObject::tr("Not written: the copy would replace the file itself.");
        else if (outputs.contains(item.Output))
            item.Refusal = QObject::tr("Not written: another file of this name is written to the folder.");
        outputs.insert(item.Output);
        items.push_back(item);
    }
    return items;
}

TBatchOutcome RunBatchItem(TDocumentCommands& commands, const TBatchItem& item, const TBatchSettings& settings,
                           const TDocumentCommands::TPasswordPrompt& prompt)
{
    TBatchOutcome outcome;
    outcome.InputSize = QFileInfo(item.Input).size();
    if (!item.Refusal.isEmpty()) {
        outcome.Message = item.Refusal;
        return outcome;
    }
    try {
        const std::string input = LocalFileName(item.Input);
        const std::string output = LocalFileName(item.Output);
        std::optional<int64_t> outputSize;
        if (settings.Mode == TBatchMode::Compress) {
            if (commands.Load(input, prompt))
                outputSize = commands.Compress(output, settings.Algorithm, settings.Level, settings.ObjectStreams,
                                                settings.Images);
        } else {
            outputSize = commands.Decompress(input, output, prompt);
        }
        if (!outputSize) {
            outcome.Status = TBatchStatus::Skipped;
            outcome.Message = QObject::tr("Skipped: no password was given.");
            return outcome;
        }
        outcome.Status = TBatchStatus::Done;
        outcome.InputSize = commands.InputSize();
        outcome.OutputSize = *outputSize;
    } catch (const std::exception& error) {
        outcome.Message = ErrorText(QString::fromStdString(error.what()));
    }
    return outcome;
}
