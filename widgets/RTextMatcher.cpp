#include "widgets/RTextMatcher.h"

#include "widgets/RPcre16.h"
#include "document/RScanner.h"

RTextMatcher::RTextMatcher(const QString& findText, bool matchCase, bool wholeWord, bool regex)
    : m_find(findText)
    , m_cs(matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive)
    , m_wholeWord(wholeWord)
{
    if (regex)
        m_regex = std::make_unique<RPcre16>(findText, matchCase);
}

RTextMatcher::~RTextMatcher() = default;

bool RTextMatcher::isValid() const
{
    return !m_regex || m_regex->isValid();
}

RTextMatcher::Result RTextMatcher::next(const QString& text, int from, int& position,
    int& length) const
{
    if (!isValid())
        return Error;
    if (from >= text.size())
        return NoMatch;
    if (m_wholeWord)
        return nextWord(text, from, position, length);
    if (m_regex) {
        qsizetype p = 0;
        qsizetype k = 0;
        switch (m_regex->match(text, from, p, k)) {
        case RPcre16::Match:
            position = static_cast<int>(p);
            length = static_cast<int>(k);
            return Match;
        case RPcre16::NoMatch:
            return NoMatch;
        case RPcre16::Error:
            return Error;
        }
        return NoMatch;
    }
    if (m_find.isEmpty())
        return NoMatch;
    const qsizetype at = text.indexOf(m_find, from, m_cs);
    if (at < 0)
        return NoMatch;
    position = static_cast<int>(at);
    length = static_cast<int>(m_find.size());
    return Match;
}

RTextMatcher::Result RTextMatcher::nextWord(const QString& text, int from, int& position,
    int& length) const
{
    QString token;
    int kind = 0;
    int pos = from;
    for (;;) {
        const int after = getToken(text, pos, token, &kind);
        if (after < 0 || token.isEmpty())
            return NoMatch;
        if (m_regex) {
            qsizetype p = 0;
            qsizetype k = 0;
            const RPcre16::Result r = m_regex->match(token, 0, p, k);
            if (r == RPcre16::Error)
                return Error;
            if (r == RPcre16::Match && p == 0 && k == token.size()) {
                position = pos;
                length = static_cast<int>(token.size());
                return Match;
            }
        } else if (!m_find.isEmpty() && QString::compare(m_find, token, m_cs) == 0) {
            position = pos;
            length = static_cast<int>(token.size());
            return Match;
        }
        pos = after;
    }
}
