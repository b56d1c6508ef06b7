#include "compiler/ChemistryPreparation.h"

#include "chemistry/RSSChem.h"
#include "chemistry/RThermoRecord.h"
#include "document/RMORVDocument.h"

#include <QFileInfo>

#include <algorithm>
#include <map>

namespace {

void dropChemistry(RMORVDocument& doc)
{
    doc.chemistry.reset();
    doc.compiler->symbols->thermoFlag = 0;
    doc.compiler->symbols->transportFlag = 0;
}

void appendLines(QStringList& log, const std::vector<std::string>& lines)
{
    for (const std::string& line : lines)
        log.append(QString::fromStdString(line));
}

// The package's lines of a failure, each message counted as the warning it shows: a line that
// begins with "! " (an error) or "? " (a warning); a quoted line ("!'...'") shows the record
// of the line before it. A failure counts once at least.
int shownWarnings(const std::vector<std::string>& lines)
{
    int count = 0;
    for (const std::string& line : lines)
        if (line.size() >= 2 && (line[0] == '!' || line[0] == '?') && line[1] == ' ')
            ++count;
    return std::max(count, 1);
}

bool plainFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && !info.isSymLink();
}

// The system's "NOT FOUND" lines name the files but not what to do, and the refused CPROPERTY
// statements that follow them do not say why.
QString missingDataBasesAdvice(const SChemistryDataBases& dataBases, const QString& firstMissing)
{
    return QStringLiteral("The chemistry data bases are missing: copy %1 and %2 into %3 (as files, "
                          "not links) and compile again; until then every CPROPERTY is refused.")
        .arg(QFileInfo(dataBases.thermoPath).fileName(), QFileInfo(dataBases.transportPath).fileName(),
             QFileInfo(firstMissing).absolutePath());
}

} // namespace

bool chemistryInput(const std::vector<RThermoDataBaseEntry>& dataBase, const QStringList& species,
                    std::vector<std::string>& input, QString& missingSpecies)
{
    std::map<std::string, const RThermoRecordHead*> records;
    for (const RThermoDataBaseEntry& e : dataBase)
        records.emplace(e.head.name, &e.head); // the first record of a name counts
    std::vector<std::string> elements;
    for (const QString& name : species) {
        const auto it = records.find(name.toStdString()); // case matters
        if (it == records.end()) {
            missingSpecies = name;
            return false;
        }
        const auto& groups = it->second->elements;
        for (size_t k = 0; k < groups.size(); ++k) {
            const RThermoElementCount& g = groups[k];
            // The fifth group counts only with a positive count, the first four with any but 0.
            const bool counts = k < 4 ? g.count != 0 : g.count > 0;
            if (!counts || g.symbol.empty())
                continue;
            if (std::find(elements.begin(), elements.end(), g.symbol) == elements.end())
                elements.push_back(g.symbol);
        }
    }
    input.clear();
    input.push_back("ELEM");
    input.insert(input.end(), elements.begin(), elements.end());
    input.push_back("END");
    input.push_back("SPEC");
    for (const QString& name : species)
        input.push_back(name.toStdString());
    input.push_back("END");
    return true;
}

SChemistryDataBases chemistryDataBasesAt(const QString& thermoPath, const QString& transportPath)
{
    return {plainFile(thermoPath) && plainFile(transportPath), thermoPath, transportPath};
}

SChemistryDataBases userChemistryDataBases(const QString& documentsFolder)
{
    return chemistryDataBasesAt(documentsFolder + QStringLiteral("/MORV/THERMDAT"),
                                documentsFolder + QStringLiteral("/MORV/TRANDAT"));
}

QString PrepareCProp(RMORVDocument& doc, const SChemistryDataBases& dataBases, QStringList& log)
{
    RMORVCompile& compiler = *doc.compiler;
    SSymbolTable& symbols = *compiler.symbols;
    if (symbols.speciesCount < 1 || symbols.speciesNames.isEmpty()) {
        dropChemistry(doc);
        return {};
    }
    log.append(QStringLiteral("> Chemical property ..."));

    QStringList missing;
    for (const QString& path : {dataBases.thermoPath, dataBases.transportPath})
        if (!plainFile(path))
            missing.append(path);
    if (!dataBases.available && missing.isEmpty())
        missing = QStringList({dataBases.thermoPath, dataBases.transportPath});
    std::vector<RThermoDataBaseEntry> entries;
    if (missing.isEmpty() && !readThermoDataBase(dataBases.thermoPath.toStdString(), entries))
        missing.append(dataBases.thermoPath);
    if (!missing.isEmpty()) {
        // One warning for each line shown, as the summary counts them.
        for (const QString& path : missing) {
            log.append(QStringLiteral("! ERROR...CHEMICAL DATA BASE NOT FOUND : ") + path);
            ++compiler.warningCount;
        }
        dropChemistry(doc);
        return missingDataBasesAdvice(dataBases, missing.first());
    }

    std::vector<std::string> input;
    QString missingSpecies;
    if (!chemistryInput(entries, symbols.speciesNames, input, missingSpecies)) {
        log.append(QStringLiteral("! ERROR...THERMODYNAMIC DATA NOT GIVEN FOR ") + missingSpecies);
        log.append(QStringLiteral("> Completed"));
        ++compiler.warningCount;
        dropChemistry(doc);
        return {};
    }

    // The data set of an earlier compile goes before the new one is made.
    doc.chemistry.reset();
    doc.chemistry = std::make_shared<RSSChem>(1, &input, dataBases.thermoPath.toStdString(),
                                              dataBases.transportPath.toStdString(), std::string(), std::string());
    symbols.thermoFlag = 1;
    if (doc.chemistry->interpret() != 0) {
        appendLines(log, doc.chemistry->GetErrText());
        compiler.warningCount += shownWarnings(doc.chemistry->GetErrText());
        // Without thermodynamic data there is nothing to fit either.
        symbols.thermoFlag = 0;
        symbols.transportFlag = 0;
        return {};
    }
    symbols.transportFlag = 1;
    if (doc.chemistry->tranfit() != 0) {
        appendLines(log, doc.chemistry->GetErrText());
        compiler.warningCount += shownWarnings(doc.chemistry->GetErrText());
        symbols.transportFlag = 0;
        return {};
    }
    log.append(QStringLiteral("> Completed"));
    return {};
}
