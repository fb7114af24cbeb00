#pragma once

#include <QString>
#include <QStringList>

class QVariant;

// One field rule: where a value lies in a captured text (HTML table cell, line, column, a marker before it,
// a length, a marker after it) and how the value is cleaned (texts replaced by blanks, HTML turned into
// plain text, letter case). GetField reads a value out of a text; SetField writes one into a fixed-layout
// text. Marker comparisons ignore letter case. Positions are 1-based.
class cTextField
{
public:
    cTextField();

    // 1-based column where the value begins, in the text the cell and line steps left; 0 or less: unused.
    int Start = 0;
    // Characters kept from the value's start; 0 or less: unused.
    int Length = 0;
    // 1-based line where the value begins (lines end at a line feed); 0 or less: unused.
    int LineNumber = 0;
    // When set, LineNumber counts only the lines that hold more than blanks and the value is that one line,
    // without its line break: a headline after the blank line that follows a wire's start marker.
    bool LinesWithText = false;
    // 1-based HTML table cell that holds the value; 0 or less: unused.
    int HTMLCellNumber = 0;
    // For SetField: "time", "sdate", "date", "datetime" or "number" (any case); anything else is text.
    QString FieldType;
    // Format pattern for dates, times and numbers in SetField.
    QString FieldFormat;
    // 0 unchanged, 1 upper case, 2 lower case, 3 proper case.
    int CorrectCase = 0;

    // Raw markers hold "{XX}" escapes; setting one sets its decoded form at once, so the two never differ.
    QString RawPrefix() const { return m_rawPrefix; }
    void SetRawPrefix(const QString &rawPrefix);
    QString Prefix() const { return m_prefix; }
    QString RawSuffix() const { return m_rawSuffix; }
    void SetRawSuffix(const QString &rawSuffix);
    QString Suffix() const { return m_suffix; }
    QString RawPadChar() const { return m_rawPadChar; }
    void SetRawPadChar(const QString &rawPadChar);
    QString PadChar() const { return m_padChar; }

    void ClearReplaceWithSpaces();
    // Appends a raw text and returns its 0-based index; an empty text is not added and gives 0.
    qint16 AddToReplaceWithSpaces(const QString &RawReplaceString);
    QStringList ReplaceWithSpaces() const { return m_replaceWithSpaces; }

    // True when a decoded marker is set or any of Start, Length, LineNumber, HTMLCellNumber is 1 or more.
    bool HasSettings() const;
    // Where the value of the latest GetField began: the sum of the positions that its cell, line, column
    // and prefix steps produced, each counted in the text that its step worked on.
    int LastStartPosition() const { return m_lastStartPosition; }
    // LastStartPosition plus the length of the located value (before replacing, HTML and case steps);
    // 0 after a failed GetField.
    int LastEndPosition() const { return m_lastEndPosition; }

    // The rule's whole key group (eleven keys). Read returns HasSettings afterwards, false when one of the
    // three texts is empty; absent keys, numbers of 0 or below and empty texts leave their member as it was.
    bool ReadFromConfigFile(const QString &ConfigFileName, const QString &INISection, const QString &IniValuePrefix);
    // False when one of the three texts is empty or a write failed.
    bool WriteToConfigFile(const QString &ConfigFileName, const QString &INISection,
                           const QString &IniValuePrefix) const;

    // The value of this rule in source, or Default when the rule does not locate one. A rule needs a cell,
    // a line, a column or a prefix; a length or a suffix alone always gives Default.
    QString GetField(const QString &source, const QString &Default);
    // Writes FieldData at the rule's line and column of a text whose lines end in CR LF, adding lines and
    // padding as needed. False, with DestinationString unchanged, for a rule with a cell number and for an
    // "sdate" value that is not a date record.
    bool SetField(QString &DestinationString, const QVariant &FieldData) const;

    // HTML to plain text, for texts that hold "</"; any other text comes back unchanged.
    QString HTMLToText(const QString &text) const;
    // The contents of cell `wanted` (counting from cellsSoFar), in the order the opening tags stand;
    // adds the contents' position to LastStartPosition. Empty when there is no such cell.
    QString FindHTMLCell(const QString &text, int wanted, int cellsSoFar);

    bool KeepHTML() const { return m_keepHTML; }
    void SetKeepHTML(bool keepHTML) { m_keepHTML = keepHTML; }
    bool AllowMissingSuffix() const { return m_allowMissingSuffix; }
    void SetAllowMissingSuffix(bool allowMissingSuffix) { m_allowMissingSuffix = allowMissingSuffix; }

private:
    QString ApplyCorrectCase(const QString &text) const;
    QString ApplyReplaceWithSpaces(const QString &text) const;
    // Adds to LastStartPosition, held at the largest int rather than overflowing.
    void addToStartPosition(qint64 position);

    bool m_keepHTML = false;
    bool m_allowMissingSuffix = false;
    QString m_rawPrefix;
    QString m_prefix;
    QString m_rawSuffix;
    QString m_suffix;
    QString m_rawPadChar;
    QString m_padChar;
    QStringList m_replaceWithSpaces;
    int m_lastStartPosition = 0;
    int m_lastEndPosition = 0;
};
