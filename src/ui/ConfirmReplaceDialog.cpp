/*
 * Builds the modal question asked before items are overwritten: a question icon, the question (a
 * table string in read-only mode, a fixed sentence otherwise), the listed names, an optional note
 * and four answer buttons. Each button closes the dialog with its own id as the result and records
 * whether it was Yes To All or No, which the caller reads afterwards through YesToAllPressed and
 * NoPressed. When a status window is given, the constructor stops its animation and the destructor
 * resumes it, so the pause lasts exactly as long as the dialog object.
 */
#include "ConfirmReplaceDialog.h"

#include "MessageBoxes.h"
#include "StatusWindow.h"
#include "StringTable.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

// Takes at most kMaxNames names, each followed by two blanks, and marks any surplus with " ...":
// 13 names give the first 11 and then " ...". An empty list gives an empty string.
QString ReplaceNamesText(const QStringList& names)
{
    QString text;
    for (qsizetype i = 0; i < names.size() && i < TConfirmReplaceDialog::kMaxNames; ++i)
        text += names.at(i) + QStringLiteral("  ");
    if (names.size() > TConfirmReplaceDialog::kMaxNames)
        text += QStringLiteral(" ...");
    return text;
}

TConfirmReplaceDialog::TConfirmReplaceDialog(QWidget* owner, const QStringList& names, bool readOnlyMode,
                                             TStatusWindow* statusWindow, const QString& note)
    : TDialog(owner), m_statusWindow(statusWindow)
{
    setWindowTitle(QString::fromUtf8(FixedText::kApplicationTitle));
    auto* layout = new QGridLayout(this);

    auto* icon = new QLabel(this);
    SetControlId(icon, kIconId);
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion, nullptr, this).pixmap(iconSize));
    // The icon spans rows 0 and 1 of column 0, so it stands beside both the question and the
    // names.
    layout->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);

    auto* question = new QLabel(
        readOnlyMode ? TableString(IDS_READ_ONLY_DELETE)
                     : QStringLiteral("Replacing the selected item(s) cannot be undone. Overwrite?"),
        this);
    SetControlId(question, kQuestionId);
    question->setWordWrap(true);
    layout->addWidget(question, 0, 1);

    auto* shown = new QLabel(ReplaceNamesText(names), this);
    SetControlId(shown, kNamesId);
    shown->setWordWrap(true);
    // Plain text, so a name containing markup characters is shown as it is.
    shown->setTextFormat(Qt::PlainText);
    // Limited to 190 horizontal dialog units, so a long list of names wraps instead of widening
    // the box.
    shown->setMaximumWidth(DialogUnits(0, 0, 190, 0).width());
    layout->addWidget(shown, 1, 1);
    // Only the note uses row 2; without it that row stays empty and the buttons still sit in row
    // 3.
    if (!note.isEmpty()) {
        auto* warning = new QLabel(note, this);
        SetControlId(warning, kNoteId);
        warning->setWordWrap(true);
        warning->setTextFormat(Qt::PlainText);
        warning->setMaximumWidth(DialogUnits(0, 0, 190, 0).width());
        layout->addWidget(warning, 2, 1);
    }

    auto* row = new QHBoxLayout;
    const struct {
        const char* text;
        int id;
    } buttons[] = {{"Yes", kYes}, {"Yes To All", kYesToAll}, {"No", kNo}, {"Cancel", kCancel}};
    for (const auto& b : buttons) {
        auto* button = new QPushButton(QString::fromUtf8(b.text), this);
        SetControlId(button, b.id);
        // With auto-default off, Enter goes only to the button made default below (Yes).
        button->setAutoDefault(false);
        row->addWidget(button);
        const int result = b.id;
        connect(button, &QPushButton::clicked, this, [this, result] {
            // Both flags are set on every click, so Yes or Cancel leaves both false; the value
            // passed to done is the button's id, which matches the kYes, kYesToAll, kNo and
            // kCancel results.
            m_yesToAll = result == kYesToAll;
            m_no = result == kNo;
            done(result);
        });
    }
    MakeDefaultButton(kYes);
    layout->addLayout(row, 3, 0, 1, 2);

    if (m_statusWindow)
        m_statusWindow->StopAnimation();
}

TConfirmReplaceDialog::~TConfirmReplaceDialog()
{
    if (m_statusWindow)
        m_statusWindow->ResumeAnimation();
}
