#pragma once
#include <QString>
#include <memory>

class RPcre16;

// How the editors' Find matches: the find text as it is, a regular expression, and either of
// them as a whole word (a token of the script scanner), with or without regard to case.
class RTextMatcher {
public:
    enum Result { Match, NoMatch, Error };

    RTextMatcher(const QString& findText, bool matchCase, bool wholeWord, bool regex);
    ~RTextMatcher();
    RTextMatcher(const RTextMatcher&) = delete;
    RTextMatcher& operator=(const RTextMatcher&) = delete;

    // False when the regular expression does not compile.
    bool isValid() const;
    // The first match at or after `from` in `text`.
    Result next(const QString& text, int from, int& position, int& length) const;

private:
    Result nextWord(const QString& text, int from, int& position, int& length) const;

    QString m_find;
    Qt::CaseSensitivity m_cs;
    bool m_wholeWord;
    std::unique_ptr<RPcre16> m_regex;
};
