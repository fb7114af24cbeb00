#pragma once

#include <QByteArray>

class QTextDocument;

// The small part of rich text (RTF) that the print preview reads and writes: paragraphs (\par), line
// breaks (\line), tabs (\tab), Windows-1252 characters (\'hh), Unicode characters (\uN with its \uc
// fallback), bold, italic and underline (\b, \i, \ul and their "0" and \ulnone forms, \plain). The
// header tables and every "\*" or other destination group are skipped; any other control word is ignored.
namespace RichTextCodec {

// True when bytes begin as a rich text file does ("{\rtf").
bool IsRichText(const QByteArray &bytes);
// Replaces the document's text with the rich text; false (document unchanged) when bytes are not rich text.
bool Read(const QByteArray &bytes, QTextDocument &document);
// The document as rich text in Windows-1252, with \u escapes for characters outside it.
QByteArray Write(const QTextDocument &document);

} // namespace RichTextCodec
