// Find and replace of RExtraMemo: plain, whole-word and regular-expression matching.
#include "widgets/RExtraMemo.h"

#include "widgets/RTextMatcher.h"
#include "widgets/RUserInterface.h"

// The search state of one EMReplace call: a regular expression that fails is reported once.
class RExtraMemoSearch {
public:
    RExtraMemoSearch(RExtraMemo& memo, const QString& findText, bool matchCase, bool wholeWord)
        : m_memo(memo)
        , m_matcher(findText, matchCase, wholeWord, memo.regexMode())
    {
        if (!m_matcher.isValid())
            fail();
    }

    // The first match at or after `from`; false when there is none or the expression failed.
    bool next(const QString& text, int from, int& position, int& length)
    {
        if (m_failed)
            return false;
        switch (m_matcher.next(text, from, position, length)) {
        case RTextMatcher::Match:
            return true;
        case RTextMatcher::NoMatch:
            return false;
        case RTextMatcher::Error:
            fail();
            return false;
        }
        return false;
    }

private:
    void fail()
    {
        if (!m_failed)
            showMessage(&m_memo, QStringLiteral("Error in regular expression."));
        m_failed = true;
    }

    RExtraMemo& m_memo;
    RTextMatcher m_matcher;
    bool m_failed = false;
};

int RExtraMemo::EMReplace(int mode, const QString& findText, const QString& replaceText,
    bool matchCase, bool wholeWord, bool all)
{
    const bool replacing = mode == 1;
    all = all && replacing;
    if (replacing && !canEdit()) {
        setFocus();
        return 0;
    }
    const QString before = all ? m_shadow : QString();
    const QString replacement = normalized(replaceText);
    int position = replacing ? selStart() : selStart() + selLength();
    int count = 0;

    RExtraMemoSearch search(*this, findText, matchCase, wholeWord);
    int m = 0;
    int k = 0;
    while (search.next(m_shadow, position, m, k)) {
        setSelection(m, k);
        ++count;
        if (!replacing)
            break;
        if (!all) {
            recordAndReplace(m, k, replacement);
            break;
        }
        replaceRange(m, k, replacement);
        position = m + static_cast<int>(replacement.size());
        // An empty match would be found again where the replacement ended: step over one
        // character (a surrogate pair as one) so the loop reaches the end of the text.
        if (k == 0 && position < m_shadow.size()) {
            const bool pair = m_shadow.at(position).isHighSurrogate()
                && position + 1 < m_shadow.size() && m_shadow.at(position + 1).isLowSurrogate();
            position += pair ? 2 : 1;
        } else if (k == 0) {
            break;
        }
        if (position >= m_shadow.size())
            break;
    }

    if (all) {
        m_ring.record(before, m_shadow, 0);
        if (count > 0)
            markUserChange();
        showMessage(this, QString::number(count) + QStringLiteral(" replaced."));
    } else if (count == 0) {
        showMessage(this, QStringLiteral("No match strings"));
    }
    setFocus();
    return count;
}
