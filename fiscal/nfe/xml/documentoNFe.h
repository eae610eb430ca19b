#pragma once
// The records the NF-e document is written from: the note's rows read once
// per note, the current item, the groups of merged items, a tax summed over
// an item's rows, and the note's running totals. Amounts are decimals; the
// totals add the values as written in the text, so that each total equals
// the sum of the item texts.
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include "platform/num/Decimal.h"
#include "platform/os/DateTime.h"

namespace nfexml {

using num::Decimal;

// The running totals of the note being written, and the item counter.
struct TTotaisNFe {
  int ContadorItens = 0;
  int LarguraExtraDanfe = 0;
  bool CFOP6109 = false;  // an item with CFOP 6109 was written
  Decimal Produtos, DescontoProdutos, Servicos, DescontoServicos;
  Decimal PesoBruto, PesoLiquido, Quantidade;
  Decimal Pacotes;  // the package counts of the items
  Decimal BaseICMS, ICMS, BaseST, ST, II, PIS, COFINS, PISServicos, COFINSServicos;
  // The last item's values (the item written last).
  Decimal BaseSTAnterior, BaseSTUFDestino, ICMSUFDestino;
};

// One tax of an item (or of its merged group): the first group of its rows
// by rate, added-value factor, CST and value kind, the amounts summed and
// rounded to the cent.
struct TImpostoItem {
  bool Existe = false;
  Decimal Aliquota, IVA, Base, BaseRed, VlrRepRed, Pauta, Valor, ValorImposto, PercRedBase;
  QString ComIVA, PercVlr;
  bool CSTNulo = true;
  qint64 CST = 0;
  bool CodLstNulo = true;
  qint64 CodLst = 0;
};

// A det of merged items: its first item, the sums and the condition that
// selects every item of the group (empty for a group of one item).
struct TGrupoItens {
  qint64 Sequencia = 0;
  QList<qint64> Sequencias;
  Decimal QtdNeg, VlrTot, VlrRepRed, VlrJuros, VlrDesc, QtdFat, BaseSTUFDest, VlrICMSUFDest, BaseSTAnt;
  QString SequenciasAgrup;
};

// The item being written: its values (from the item row or its group) and
// the commercial values and marks of its preparation.
struct TItemAtual {
  QVariantMap Linha;  // the item row
  Decimal Quantidade, Total, ReducaoBase, Juros, Desconto, QtdFat, BaseSTUFDest, ICMSUFDest, BaseSTAnt;
  Decimal QtdComercial, PrecoUnitario;
  QString UnidadeComercial;
  bool Servico = false, ISSQN = false, Kit = false;
  const TGrupoItens* Grupo = nullptr;  // its group when items are merged
};

// The contingency opening of a note: date and time (0: none) and the
// justification.
struct TContingenciaNFe {
  TDateTime Abertura = 0;
  QString Justificativa;
};

// One tax row of an item as the document reads it.
struct TLinhaImposto {
  qint64 Sequencia = 0, CodImp = 0, CodInc = 0, CodObsPadrao = 0;
  Decimal Aliquota, IVA, Base, BaseRed, VlrRepRed, Pauta, Valor, VlrCred, PercRedBase;
  QString ComIVA, PercVlr;
  bool CSTNulo = true, VlrCredNulo = true, CodLstNulo = true;
  qint64 CST = 0, CodLst = 0;
};

// The rows of one note the document is written from, read once per note.
struct TContextoXML {
  qint64 NuNota = 0;
  QVariantMap Empresa, Parceiro, Complemento, TotIte, MinCFO, TipoNegociacao;
  bool TemComplemento = false;
  bool TemDI = false, TemIII = false;
  QList<QVariantMap> Itens;  // in the order of the note loading
  QHash<qint64, QVariantMap> Produtos, IPIs, UnidadesTributarias;
  QList<TLinhaImposto> Impostos;
  QList<QVariantMap> Importacao, Declaracoes;
  QSet<qint64> ItensComComponentes;
  int Comandos = 0;  // statements run to read the note's rows
};

// ---- values of a row (a map from the upper-case column name) ---------------------------------
inline bool Nulo(const QVariantMap& l, const char* coluna) {
  const QVariant v = l.value(QString::fromLatin1(coluna));
  return !v.isValid() || v.isNull();
}
// An amount; an empty value is zero.
inline Decimal Dec(const QVariantMap& l, const char* coluna) {
  return Nulo(l, coluna) ? Decimal() : Decimal::De(l.value(QString::fromLatin1(coluna)).toDouble());
}
inline QString Txt(const QVariantMap& l, const char* coluna) {
  return l.value(QString::fromLatin1(coluna)).toString().trimmed();
}
inline qint64 Int(const QVariantMap& l, const char* coluna) { return l.value(QString::fromLatin1(coluna)).toLongLong(); }

// ---- text of numbers and tags ----------------------------------------------------------------
// "#0.00" with a point.
inline QString D2(Decimal v) { return v.Texto(2); }
// "#0.0000".
inline QString D4(Decimal v) { return v.Texto(4); }
// "#0.###..." with at most `casas` places (no trailing zeros).
inline QString DAte(Decimal v, int casas) { return v.Arredonda(casas).Texto(-1); }
inline QString Tag(const char* nome, const QString& valor) {
  const QString n = QString::fromLatin1(nome);
  return QLatin1Char('<') + n + QLatin1Char('>') + valor + QStringLiteral("</") + n + QLatin1Char('>');
}
// A number tag written only when the value is above zero.
inline QString TagD2Opcional(const char* nome, Decimal v) { return v > Decimal() ? Tag(nome, D2(v)) : QString(); }

}  // namespace nfexml
