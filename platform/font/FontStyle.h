#pragma once

#include <QString>

// A text style as story text and highlighted words are shown: font name, HTML size 1 to 7, the four
// style switches and a 0x00BBGGRR text colour. A plain value object.
class FontStyle
{
public:
    bool Bold() const { return m_bold; }
    void SetBold(bool Bold) { m_bold = Bold; }
    bool Italic() const { return m_italic; }
    void SetItalic(bool Italic) { m_italic = Italic; }
    bool StrikeThru() const { return m_strikeThru; }
    void SetStrikeThru(bool StrikeThru) { m_strikeThru = StrikeThru; }
    bool UnderLine() const { return m_underLine; }
    void SetUnderLine(bool UnderLine) { m_underLine = UnderLine; }
    QString FontName() const { return m_fontName; }
    void SetFontName(const QString &FontName) { m_fontName = FontName; }
    // The HTML font size, 1 (smallest) to 7; other values are kept as they are and mean no size.
    qint32 Size() const { return m_size; }
    void SetSize(qint32 Size) { m_size = Size; }
    qint32 TextColour() const { return m_textColour; }
    void SetTextColour(qint32 TextColour) { m_textColour = TextColour; }

private:
    bool m_bold = false;
    bool m_italic = false;
    bool m_strikeThru = false;
    bool m_underLine = false;
    QString m_fontName;
    qint32 m_size = 0;
    qint32 m_textColour = 0;
};
