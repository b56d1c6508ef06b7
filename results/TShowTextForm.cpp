/*
 * Builds the text viewer dialog: the line view fills the window above a row with Export and Close
 * buttons and a status bar. Export optionally confirms an overwrite, then writes the view's lines
 * to exportFileName in the chosen encoding under a wait cursor and reports success or the error in
 * a message.
 */
#include "results/TShowTextForm.h"

#include "results/RTextLines.h"
#include "results/RTextLinesView.h"
#include "widgets/RUserInterface.h"
#include "widgets/RWaitCursor.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

TShowTextForm::TShowTextForm(QWidget* owner, const QString& fontName, int fontSize)
    : QDialog(owner)
{
    setWindowTitle(QStringLiteral("Form3"));
    resize(601, 415);
    m_view = new RTextLinesView(this, fontName, fontSize);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setSizeGripEnabled(true);
    Button1 = new QPushButton(QStringLiteral("Close"), this);
    Button2 = new QPushButton(QStringLiteral("Export"), this);
    // Enter closes the dialog; Export does not become the default when it takes focus.
    Button1->setDefault(true);
    Button2->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button2);
    buttons->addWidget(Button1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view, 1);
    layout->addLayout(buttons);
    layout->addWidget(StatusBar1);

    // The keys scroll and find in the text from the start, as in an editor.
    m_view->setFocus();

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
}

// Copies each string into a compact RTextLines before handing it to the view.
void TShowTextForm::setLines(const QStringList& lines)
{
    RTextLines text;
    for (const QString& line : lines)
        text.append(line);
    setLines(std::move(text));
}

void TShowTextForm::setLines(RTextLines lines) { m_view->setLines(std::move(lines)); }

QStringList TShowTextForm::lines() const
{
    QStringList result;
    for (std::int64_t i = 0; i < m_view->lineCount(); ++i)
        result << m_view->lineText(i);
    return result;
}

void TShowTextForm::Button1Click() { close(); }

void TShowTextForm::Button2Click()
{
    // The question is asked only when confirmation is on and the file exists; any answer other
    // than Yes leaves the file untouched.
    if (overwriteConfirmation && QFileInfo::exists(exportFileName)
        && askQuestion(this, exportFileName + QStringLiteral(" already exists.\nOverwrite ?"),
               QStringLiteral("Warning"), QMessageBox::Yes | QMessageBox::No)
            != QMessageBox::Yes)
        return;

    RWaitCursor busy;
    // The old file stays whole when the new one cannot be written, and a link planted under
    // the name is replaced, not written through.
    QString error;
    // Utf8 passes true and Ansi passes false to the writer.
    const bool written = replaceFileWithTextLines(exportFileName, m_view->lines(),
        exportEncoding == Encoding::Utf8, &error);
    // The wait cursor ends before either message appears, so the user is not shown a busy cursor
    // while reading it.
    busy.restore();
    if (!written) {
        showMessage(this, QStringLiteral("Cannot create file \"%1\". %2")
                              .arg(QDir::toNativeSeparators(exportFileName), error));
        return;
    }
    showMessage(this, exportFileName + QStringLiteral(" saved"));
}
