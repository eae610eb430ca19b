#pragma once
// Stored layouts in the text form (FormaTexto.h) and the report model.
//
// Two root classes: TQuickRep (the report layouts of user-defined reports)
// and TprReport (document layouts); both hold the same bands and controls,
// and a layout is written back with the root class it was read with.
//
// Classes: TQuickRep (the report); TQRBand (BandType rbPageHeader, rbTitle,
// rbColumnHeader, rbDetail, rbGroupFooter, rbSummary, rbPageFooter, rbChild,
// rbGroupHeader), TQRGroup (group header: Expression, FooterBand,
// ForceNewPage, ReprintOnNewPage), TQRChildBand (ParentBand), TQRSubDetail
// (a detail band); TQRLabel, TQRMemo, TQRExpr, TQRDBText, TQRRichText,
// TQRDBRichText, TQRDBImage, TQREDBImage, TQRImage, TQRSysData, TQRShape.
// Data-access components (TwwQuery, TTable, TQuery) are dropped: a layout
// never brings a query of its own. Components of other classes and every
// property the model does not use are kept and written back as read.
#include <QString>

#include "platform/report/Modelo.h"

namespace rel {

// The root class of document layouts.
extern const QString kClasseDocumento;
// Whether the report was read from a document layout (or made one).
bool LayoutDeDocumento(const Relatorio& relatorio);
// Marks a report as a document layout: it is written with root TprReport.
void TornaLayoutDeDocumento(Relatorio& relatorio);

// Fills an empty report from the text; Exception on malformed text or when
// the root is neither a TQuickRep nor a TprReport.
void CarregaLayout(Relatorio& relatorio, const QString& texto);
void CarregaLayout(Relatorio& relatorio, const ObjetoTexto& raiz);
// The report as a component tree, and as text (lines ending in CR LF).
ObjetoTexto DescreveLayout(const Relatorio& relatorio);
QString EscreveLayout(const Relatorio& relatorio);

}  // namespace rel
