#include "compiler/TEquationCompile.h"

#include "compiler/RCompileRun.h"

#include <exception>

TEquationCompile::TEquationCompile(RMORVDocument& document, const std::array<QStringList, 5>& scripts,
                                   const SChemistryDataBases& chemistry, Output output)
    : m_document(document), m_scripts(scripts), m_chemistry(chemistry), m_output(std::move(output))
{
}

TEquationCompile::~TEquationCompile()
{
    wait();
}

void TEquationCompile::run()
{
    // The compile catches its own errors; what is left (memory for the log's lines) must not
    // end the program from this thread: the log says so and OK closes the window.
    try {
        compile();
    } catch (const std::exception& e) {
        try {
            m_output.addLines({QStringLiteral("> Unexpected error : ") + QString::fromLocal8Bit(e.what())});
            m_output.enableOk(true);
        } catch (const std::exception&) {
        }
    }
}

void TEquationCompile::compile()
{
    m_output.enableOk(false);
    QStringList log;
    qsizetype shown = 0;
    // The compiler appends to log; every progress step hands the new lines to the window first.
    const auto flush = [&] {
        if (log.size() > shown) {
            m_output.addLines(log.mid(shown));
            shown = log.size();
        }
    };
    QString advice;
    runCompile(m_document, m_scripts, log,
               [&](int position) {
                   flush();
                   m_output.setProgress(position);
               },
               m_chemistry, &advice);
    flush();
    m_output.setStatus(advice);
    m_output.setProgress(100);
    m_output.enableOk(true);
}
