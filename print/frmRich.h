#pragma once
// Rich text (RTF) to plain text, for template texts and contract clauses
// kept as rich text: groups and control words are dropped, the text of the
// body stays, paragraph and line breaks become line ends (CR LF), tabs
// stay, "\'hh" is a Windows-1252 character and "\uN" a Unicode one (its
// fallback characters skipped). Font, colour and style tables, pictures,
// document information and "\*" destinations give no text.
#include <QString>

QString TextoDeRtf(const QString& rtf);
