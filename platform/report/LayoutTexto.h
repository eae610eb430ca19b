#pragma once
// Stored layouts in the text form (FormaTexto.h) and the report model.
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

// Fills an empty report from the text; Exception on malformed text or when
// the root is not a TQuickRep.
void CarregaLayout(Relatorio& relatorio, const QString& texto);
void CarregaLayout(Relatorio& relatorio, const ObjetoTexto& raiz);
// The report as a component tree, and as text (lines ending in CR LF).
ObjetoTexto DescreveLayout(const Relatorio& relatorio);
QString EscreveLayout(const Relatorio& relatorio);

}  // namespace rel
