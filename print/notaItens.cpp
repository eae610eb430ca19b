// The item variables of note documents: per printed item, the product, unit,
// quantity, price, tax and weight variables, and the note accumulators that
// the totals print.
#include <QRegularExpression>
#include <cmath>

#include "base/DmTSI.h"
#include "base/mascaras.h"
#include "base/rotinas.h"
#include "base/servicos/extenso.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/os/Regional.h"
#include "print/frmFuncoesImpressao.h"

namespace {

QString notaItensEsq(const QString& texto, int largura) { return PreencheDireita(texto, largura, QLatin1Char(' ')); }
QString notaItensDir(const QString& texto, int largura) { return PreencheEsquerda(texto, largura, QLatin1Char(' ')); }

QString notaItensTexto(db::DataSet& ds, const char* campo) {
  const db::Field* f = ds.Active() ? ds.FindField(QLatin1String(campo)) : nullptr;
  return f && !ds.IsEmpty() && !f->IsNull() ? f->AsString() : QString();
}
double notaItensNumero(db::DataSet& ds, const char* campo) {
  const db::Field* f = ds.Active() ? ds.FindField(QLatin1String(campo)) : nullptr;
  return f && !ds.IsEmpty() && !f->IsNull() ? f->AsFloat() : 0.0;
}
qint64 notaItensInteiro(db::DataSet& ds, const char* campo) {
  const db::Field* f = ds.Active() ? ds.FindField(QLatin1String(campo)) : nullptr;
  return f && !ds.IsEmpty() && !f->IsNull() ? f->AsInteger() : 0;
}

// The variables the item reset blanks (qtdite, vcd601, vcd701, vicm11,
// vicm21, vpdg01, vped01 and vqtdconf01 keep their values).
const char* const notaItensVariaveis[] = {
    "vnol01", "vnom01",  "vnoc01",  "vgru01",  "vmar01", "vcpl01",  "vref01",  "vloc01", "vbar01",   "vdvl01",
    "vser01", "vcod01",  "vcpr01",  "vcd001",  "vcd501", "vcon01",  "varc01",  "vard01", "vldc01",   "vldd01",
    "vcde01", "vnov01",  "vvod01",  "vvol01",  "vvoa01", "vqta01",  "vqt601",  "vvla01", "vvlx01",   "vqtdd01",
    "vqtd01", "vqtEx01", "vqtm01",  "vdes01",  "vpde01", "vvlr01",  "vvld01",  "vvl301", "vvl401",   "vvlda01",
    "vvl3a01", "vvl4a01", "vtot01", "vtod01",  "vvde01", "vpip01",  "vpii01",  "vcip01", "vcfi01",   "vcf201",
    "vpif01", "vipi01",  "vcti01",  "vct201",  "vicm01", "vqte01",  "vqtc01",  "cusfix", "vluc01",   "vcfo01",
    "vpes01", "vpl401",  "vpb401",  "vpl501",  "vpb501", "vemb01",  "vvbo01",  "vdbo01", "vncp01",   "vnsb01",
    "bensitem01", "vpno01", "nrovol", "vdescmax", "codexe", "execut", "vtab01", "vsug01", "vlur01", "vcus01",
    "vtas01", "tcus01",  "taxfin",  "icmsai"};

}  // namespace

void TfrmFuncoesImpressao::CriaConsultasItens() {
  auto nova = [this](const char* nome) {
    auto* q = new db::Query(this, &dm_.dba);
    q->setObjectName(QString::fromLatin1(nome));
    return q;
  };
  TGFPRO = nova("TGFPRO");
  TGFPRO->SQL = QStringList{
      QStringLiteral("SELECT CODPROD, DESCRPROD, DECQTD, DECVLR, PESOLIQ, PESOBRUTO, LOCALIZACAO, MARCA, COMPLDESC,"),
      QStringLiteral("  REFERENCIA, CODVOL, CODIPI, ORIGPROD, MARGLUCRO, QTDEMB, CODGRUPOPROD, TIPCONTEST,"),
      QStringLiteral("  LISCONTEST, TITCONTEST, USOPROD, CODTRIBMUNISS, CODLST"),
      QStringLiteral("FROM TGFPRO"), QStringLiteral("WHERE CODPROD = :CODPROD")};
  TGFGRU = nova("TGFGRU");
  TGFGRU->SQL = QStringList{QStringLiteral("SELECT DESCRGRUPOPROD, VALEST FROM TGFGRU"),
                            QStringLiteral("WHERE CODGRUPOPROD = :CODGRUPOPROD")};
  TGFLOC = nova("TGFLOC");
  TGFLOC->SQL = QStringList{QStringLiteral("SELECT DESCRLOCAL FROM TGFLOC WHERE CODLOCAL = :CODLOCAL")};
  TGFIPI = nova("TGFIPI");
  TGFIPI->SQL = QStringList{QStringLiteral("SELECT CODIPI, CODFISIPI, PERCENTUAL FROM TGFIPI WHERE CODIPI = :CODIPI")};
  TGFVOA = nova("TGFVOA");
  // The alternative unit of the item's unit, a batch-specific row first.
  TGFVOA->SQL = QStringList{QStringLiteral("SELECT QUANTIDADE, DIVIDEMULTIPLICA, MULTIPVLR, CONTROLE"),
                            QStringLiteral("FROM TGFVOA"), QStringLiteral("WHERE CODPROD = :CODPROD"),
                            QStringLiteral("and CODVOL = :CODVOL"),
                            QStringLiteral("and (CONTROLE = :CONTROLE OR CONTROLE = ' ')"),
                            QStringLiteral("ORDER BY CONTROLE DESC")};
  TGFVOL = nova("TGFVOL");
  TGFVOL->SQL = QStringList{QStringLiteral("SELECT DESCRVOL FROM TGFVOL WHERE CODVOL = :CODVOL")};
}

void TfrmFuncoesImpressao::LimpaVariaveisItem() {
  for (const char* nome : notaItensVariaveis) SetaVariavel(QString::fromLatin1(nome), QString());
  // No item prints another's partner product code.
  SetaVariavel(QStringLiteral("codproparc"), QString());
  SetaVariavel(QStringLiteral("descrpropar"), QString());
  SetaVariavel(QStringLiteral("obssub"), QString(38, QLatin1Char(' ')));
  SetaVariavel(QStringLiteral("marvol"), QStringLiteral("S/M  "));
  for (int i = 1; i <= 12; ++i) SetaVariavel(QStringLiteral("obs%1").arg(i), LinhaObservacaoBranca);
}

void TfrmFuncoesImpressao::TGFPROAfterScroll(db::DataSet& produto) {
  TGFGRU->Close();
  TGFGRU->ParamByName(QStringLiteral("CODGRUPOPROD")).SetAsInteger(notaItensInteiro(produto, "CODGRUPOPROD"));
  TGFGRU->Open();
}

namespace {
void notaItensAbreProduto(TfrmFuncoesImpressao& m, qint64 codProd) {
  m.TGFPRO->Close();
  m.TGFPRO->ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
  m.TGFPRO->Open();
  m.TGFPROAfterScroll(*m.TGFPRO);
}
void notaItensAbreLocal(TfrmFuncoesImpressao& m, qint64 codLocal) {
  m.TGFLOC->Close();
  m.TGFLOC->ParamByName(QStringLiteral("CODLOCAL")).SetAsInteger(codLocal);
  m.TGFLOC->Open();
}
void notaItensAbreUnidade(TfrmFuncoesImpressao& m, qint64 codProd, const QString& codVol, const QString& controle) {
  m.TGFVOA->Close();
  m.TGFVOA->ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
  m.TGFVOA->ParamByName(QStringLiteral("CODVOL")).SetAsString(codVol);
  m.TGFVOA->ParamByName(QStringLiteral("CONTROLE")).SetAsString(controle.isEmpty() ? QStringLiteral(" ") : controle);
  m.TGFVOA->Open();
}
}  // namespace

void TfrmFuncoesImpressao::TGFITEAfterScroll(db::DataSet& itens) {
  const qint64 codProd = notaItensInteiro(itens, "CODPROD");
  notaItensAbreProduto(*this, codProd);
  qint64 codIpi = notaItensInteiro(*TGFPRO, "CODIPI");
  if (Param.IcmsPanasMps) {
    // The class of the product of the item this one is linked to in the same note.
    const QVariant ligado = dm_.dba.SelectValue(
        QStringLiteral("SELECT PRO.CODIPI FROM TGFVAR VAR, TGFITE ITE, TGFPRO PRO "
                       "WHERE VAR.NUNOTA = :NUNOTA AND VAR.NUNOTAORIG = :NUNOTA AND VAR.SEQUENCIA = :SEQUENCIA "
                       "AND ITE.NUNOTA = VAR.NUNOTAORIG AND ITE.SEQUENCIA = VAR.SEQUENCIAORIG "
                       "AND PRO.CODPROD = ITE.CODPROD"),
        {{QStringLiteral("NUNOTA"), {notaItensInteiro(itens, "NUNOTA"), db::FieldType::Integer}},
         {QStringLiteral("SEQUENCIA"), {notaItensInteiro(itens, "SEQUENCIA"), db::FieldType::Integer}}});
    if (ligado.isValid() && !ligado.isNull()) codIpi = ligado.toLongLong();
  }
  TGFIPI->Close();
  TGFIPI->ParamByName(QStringLiteral("CODIPI")).SetAsInteger(codIpi);
  TGFIPI->Open();
  notaItensAbreLocal(*this, notaItensInteiro(itens, "CODLOCALORIG"));
  notaItensAbreUnidade(*this, codProd, notaItensTexto(itens, "CODVOL"), notaItensTexto(itens, "CONTROLE"));
}

void TfrmFuncoesImpressao::TGFITCAfterScroll(db::DataSet& itens) {
  const qint64 codProd = notaItensInteiro(itens, "CODPROD");
  notaItensAbreProduto(*this, codProd);
  notaItensAbreLocal(*this, notaItensInteiro(itens, "CODLOCAL"));
  notaItensAbreUnidade(*this, codProd, notaItensTexto(itens, "CODVOL"), notaItensTexto(itens, "CONTROLE"));
}

void TfrmFuncoesImpressao::ConverteUnidade(double& quantidade, double& vlrUnit) {
  if (!TGFVOA->Active() || TGFVOA->IsEmpty()) return;
  TGFVOA->First();
  const double fator = notaItensNumero(*TGFVOA, "QUANTIDADE");
  if (fator == 1 || fator == 0) return;
  const bool divide = notaItensTexto(*TGFVOA, "DIVIDEMULTIPLICA") == QLatin1String("D");
  const int decQtd = static_cast<int>(notaItensInteiro(*TGFPRO, "DECQTD"));
  const int decVlr = static_cast<int>(notaItensInteiro(*TGFPRO, "DECVLR"));
  quantidade = Arredonda(divide ? quantidade * fator : quantidade / fator, static_cast<qint16>(decQtd));
  vlrUnit = Arredonda(divide ? vlrUnit / fator : vlrUnit * fator, static_cast<qint16>(decVlr));
}

int TfrmFuncoesImpressao::EmpresaCusto() {
  if (dm_.ParamLogico(QStringLiteral("CUSTOPOREMP")) == QLatin1String("S"))
    return static_cast<int>(notaItensInteiro(*TGFCAB, "CODEMP"));
  return 1;
}

double TfrmFuncoesImpressao::CustoItem() {
  db::DataSet& item = *ConsultaItens();
  const char* campoData = "DTMOV";
  switch (dm_.ParamInteiro(QStringLiteral("DTPATUCUST"))) {
    case 0: campoData = "DTNEG"; break;
    case 1: campoData = "DTENTSAI"; break;
    case 3: campoData = "DTFATUR"; break;
    default: break;
  }
  const db::Field* fData = TGFCAB->FindField(QLatin1String(campoData));
  QVariant data = fData && !fData->IsNull() ? QVariant(fData->AsString()) : QVariant();
  const qint64 local = dm_.ParamLogico(QStringLiteral("CUSTOPORLOC")) == QLatin1String("S")
                           ? notaItensInteiro(item, "CODLOCALORIG")
                           : 0;
  QString controle = notaItensTexto(item, "CONTROLE");
  if (dm_.ParamLogico(QStringLiteral("CUSTOPORCONT")) != QLatin1String("S") || controle.trimmed().isEmpty())
    controle = QStringLiteral(" ");
  const QVariant custo = dm_.dba.SelectValue(
      QStringLiteral("SELECT CUSGER FROM TGFCUS WHERE CODPROD = :CODPROD AND CODEMP = :CODEMP "
                     "AND CODLOCAL = :CODLOCAL AND CONTROLE = :CONTROLE AND DTATUAL <= :DATA "
                     "ORDER BY DTATUAL DESC"),
      {{QStringLiteral("CODPROD"), {notaItensInteiro(item, "CODPROD"), db::FieldType::Integer}},
       {QStringLiteral("CODEMP"), {EmpresaCusto(), db::FieldType::Integer}},
       {QStringLiteral("CODLOCAL"), {local, db::FieldType::Integer}},
       {QStringLiteral("CONTROLE"), {controle, db::FieldType::String}},
       {QStringLiteral("DATA"), {data, db::FieldType::DateTime}}});
  const double unitario = custo.isValid() && !custo.isNull() ? custo.toDouble() : 0.0;
  const double qtd = notaItensNumero(item, "QTDNEG");
  const qint64 decimais = dm_.ParamInteiro(QStringLiteral("CUSTODEC"));
  const QString mascara =
      QStringLiteral("#####,##0") + (decimais > 0 ? QStringLiteral(".") + QString(decimais, QLatin1Char('0')) : QString());
  SetaVariavel(QStringLiteral("tcus01"), FormataNumeroLargura(mascara, unitario * qtd));
  Acumulados.CustoTotal += unitario * qtd;
  return unitario;
}

namespace {
// The item's ICMS rate: AliqICMS, else the value over the base as a whole
// percentage (half to even), 0 without a base.
double notaItensAliquota(db::DataSet& item) {
  const double aliq = notaItensNumero(item, "ALIQICMS");
  if (aliq != 0) return aliq;
  const double base = notaItensNumero(item, "BASEICMS");
  if (base == 0) return 0;
  return std::nearbyint(notaItensNumero(item, "VLRICMS") / base * 100);
}
}  // namespace

void TfrmFuncoesImpressao::CarregaItem(db::DataSet& itens, bool itemExcluido) {
  const double qtdNeg = notaItensNumero(itens, "QTDNEG");
  const double vlrUnit = notaItensNumero(itens, "VLRUNIT");
  const double vlrTot = notaItensNumero(itens, "VLRTOT");
  const double valorItem = itemExcluido ? 0.0 : vlrTot;
  const double baseIpi = notaItensNumero(itens, "BASEIPI");
  const double vlrIpi = notaItensNumero(itens, "VLRIPI");
  const double percIpi = baseIpi != 0 ? Arredonda(vlrIpi / baseIpi * 100, 2) : 0.0;
  const double vlrDesc = notaItensNumero(itens, "VLRDESC");
  const double vlrSubst = notaItensNumero(itens, "VLRSUBST");
  const bool substituicao = notaItensNumero(itens, "BASESUBSTIT") != 0;
  const qint64 codProd = notaItensInteiro(itens, "CODPROD");
  if (!TGFPRO->Active() || notaItensInteiro(*TGFPRO, "CODPROD") != codProd) TGFITEAfterScroll(itens);
  if (itemExcluido) {
    // A cancelled item keeps its product in the cancelled-items table.
    const QVariant prod = dm_.dba.SelectValue(
        QStringLiteral("SELECT CODPROD FROM TGFITE_EXC WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
        {{QStringLiteral("NUNOTA"), {notaItensInteiro(itens, "NUNOTA"), db::FieldType::Integer}},
         {QStringLiteral("SEQUENCIA"), {notaItensInteiro(itens, "SEQUENCIA"), db::FieldType::Integer}}});
    if (prod.isValid() && !prod.isNull()) notaItensAbreProduto(*this, prod.toLongLong());
  }
  db::DataSet& pro = *TGFPRO;
  const double pesoLiq = notaItensNumero(pro, "PESOLIQ");
  const double pesoBruto = notaItensNumero(pro, "PESOBRUTO");

  if (substituicao) SetaVariavel(QStringLiteral("obssub"), QStringLiteral("* Produtos com SUBSTITUIÇÃO TRIBUTÁRIA"));

  // Share of the item in the note.
  const double totalNota = notaItensNumero(*TGFCAB, "VLRNOTA") + notaItensNumero(*TGFCAB, "VLRDESCTOT");
  SetaVariavel(QStringLiteral("vpno01"),
               totalNota != 0 ? FormataNumeroLargura(QStringLiteral("##.##"),
                                                     Arredonda((valorItem + vlrIpi + vlrSubst - vlrDesc) / totalNota * 100,
                                                               2)) +
                                    QLatin1Char('%')
                              : QStringLiteral("     %"));

  // Names.
  const QString descr = notaItensTexto(pro, "DESCRPROD");
  const QString estrela = substituicao ? QStringLiteral("*") : QString();
  SetaVariavel(QStringLiteral("vnol01"),
               notaItensEsq(estrela + descr + QLatin1Char(' ') + notaItensTexto(pro, "LOCALIZACAO"), 50));
  QString nome = estrela + (qtdNeg < 0 ? QStringLiteral("DEVOLUÇÃO ") : QString()) + descr;
  if (itemExcluido) nome += QStringLiteral(" *** CANCELADO *** ");
  SetaVariavel(QStringLiteral("vnom01"), notaItensEsq(nome, 36));
  SetaVariavel(QStringLiteral("vnoc01"), notaItensEsq(nome, 30));

  // Product data.
  SetaVariavel(QStringLiteral("vgru01"), notaItensEsq(notaItensTexto(*TGFGRU, "DESCRGRUPOPROD"), 30));
  SetaVariavel(QStringLiteral("vmar01"), notaItensEsq(notaItensTexto(pro, "MARCA"), 10));
  SetaVariavel(QStringLiteral("vcpl01"), notaItensEsq(notaItensTexto(pro, "COMPLDESC"), 40));
  SetaVariavel(QStringLiteral("vref01"), notaItensEsq(notaItensTexto(pro, "REFERENCIA"), 15));
  SetaVariavel(QStringLiteral("vloc01"), notaItensEsq(notaItensTexto(pro, "LOCALIZACAO"), 15));

  // Serial numbers of products controlled by serial.
  QString series;
  if (notaItensTexto(pro, "TIPCONTEST") == QLatin1String("E")) {
    db::Query q(nullptr, &dm_.dba);
    q.SQL = QStringList{QStringLiteral("SELECT SERIE FROM TGFSER WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
                        QStringLiteral("ORDER BY SERIE")};
    q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(notaItensInteiro(itens, "NUNOTA"));
    q.ParamByName(QStringLiteral("SEQUENCIA")).SetAsInteger(notaItensInteiro(itens, "SEQUENCIA"));
    q.Open();
    for (; !q.Eof(); q.Next()) series += notaItensTexto(q, "SERIE").trimmed() + QLatin1Char(',');
    if (!series.isEmpty()) {
      series = QStringLiteral(" SERIE:") + series.left(series.size() - 1);
      if (series.size() > 160) series = series.left(157) + QStringLiteral("...");
    }
  }
  SetaVariavel(QStringLiteral("vser01"), notaItensEsq(series, 84));

  // Codes and locations.
  const QString cod = QString::number(codProd);
  SetaVariavel(QStringLiteral("vcpr01"), FormataNumeroLargura(QStringLiteral("#####"), codProd));
  SetaVariavel(QStringLiteral("vcd001"), notaItensDir(cod, 5));
  SetaVariavel(QStringLiteral("vcd501"), notaItensDir(cod, 5));
  SetaVariavel(QStringLiteral("vcd601"), notaItensDir(cod, 6));
  SetaVariavel(QStringLiteral("vcd701"), notaItensDir(cod, 7));
  SetaVariavel(QStringLiteral("vcon01"), notaItensEsq(notaItensTexto(itens, "CONTROLE"), 11));
  const qint64 local = notaItensInteiro(itens, "CODLOCALORIG");
  SetaVariavel(QStringLiteral("varc01"), notaItensDir(QString::number(local), 3));
  SetaVariavel(QStringLiteral("vard01"),
               local == 0 ? QString(36, QLatin1Char(' ')) : notaItensEsq(notaItensTexto(*TGFLOC, "DESCRLOCAL"), 36));
  SetaVariavel(QStringLiteral("vldc01"), QStringLiteral("000"));
  SetaVariavel(QStringLiteral("vldd01"), QString(36, QLatin1Char(' ')));
  SetaVariavel(QStringLiteral("vcde01"), QString(11, QLatin1Char(' ')));
  if (notaItensTexto(*TGFCAB, "TIPMOV") == QLatin1String("T")) {
    // The transfer's destination line: the same item read again.
    db::Query q(nullptr, &dm_.dba);
    q.SQL = QStringList{QStringLiteral("SELECT I.CODLOCALORIG, I.CONTROLE, L.DESCRLOCAL FROM TGFITE I"),
                        QStringLiteral("LEFT JOIN TGFLOC L ON L.CODLOCAL = I.CODLOCALORIG"),
                        QStringLiteral("WHERE I.NUNOTA = :NUNOTA AND I.SEQUENCIA = :SEQUENCIA")};
    q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(notaItensInteiro(itens, "NUNOTA"));
    q.ParamByName(QStringLiteral("SEQUENCIA")).SetAsInteger(notaItensInteiro(itens, "SEQUENCIA"));
    q.Open();
    if (!q.IsEmpty()) {
      const qint64 destino = notaItensInteiro(q, "CODLOCALORIG");
      SetaVariavel(QStringLiteral("vldc01"), notaItensDir(QString::number(destino), 3));
      SetaVariavel(QStringLiteral("vldd01"), destino == 0 ? QString(36, QLatin1Char(' '))
                                                          : notaItensEsq(notaItensTexto(q, "DESCRLOCAL"), 36));
      SetaVariavel(QStringLiteral("vcde01"), notaItensEsq(notaItensTexto(q, "CONTROLE"), 11));
    }
  }

  // Units.
  const bool temUnidadeAlt = TGFVOA->Active() && !TGFVOA->IsEmpty();
  QString nomeUnidade = nome;
  if (temUnidadeAlt) {
    const QString qtdAlt = os::FormatFloat(QStringLiteral("0.######"), notaItensNumero(*TGFVOA, "QUANTIDADE"));
    nomeUnidade += (notaItensTexto(*TGFVOA, "DIVIDEMULTIPLICA") != QLatin1String("M") ? QStringLiteral(" / ")
                                                                                        : QStringLiteral(" X ")) +
                   qtdAlt;
  }
  SetaVariavel(QStringLiteral("vnov01"), notaItensEsq(nomeUnidade, 45));
  const QString codVol = notaItensTexto(itens, "CODVOL");
  TGFVOL->Close();
  TGFVOL->ParamByName(QStringLiteral("CODVOL")).SetAsString(codVol);
  TGFVOL->Open();
  SetaVariavel(QStringLiteral("vvod01"), notaItensEsq(notaItensTexto(*TGFVOL, "DESCRVOL"), 15));
  SetaVariavel(QStringLiteral("vvol01"), notaItensEsq(codVol, 2));
  SetaVariavel(QStringLiteral("vvoa01"), notaItensEsq(notaItensTexto(pro, "CODVOL"), 2));

  double qtdConv = qtdNeg, vlrConv = vlrUnit;
  ConverteUnidade(qtdConv, vlrConv);
  auto qtd = [this](double v, int largura) {
    return notaItensDir(FormataValorLargura(Param.MascaraQtd, largura, QLatin1Char('S'), v), largura);
  };
  SetaVariavel(QStringLiteral("vqta01"), qtd(qtdConv, 10));
  SetaVariavel(QStringLiteral("vqt601"), notaItensDir(FormataNumeroLargura(QStringLiteral("###,##0.000000"), qtdConv), 14));
  SetaVariavel(QStringLiteral("vvla01"), FormataNumeroLargura(QStringLiteral("###,##0.00"), vlrConv));
  const int decVlr = static_cast<int>(notaItensInteiro(pro, "DECVLR"));
  const QString mascaraVlx = decVlr < 1 ? QStringLiteral("###,##0.00")
                                        : (QStringLiteral("####,##0.") + QString(decVlr, QLatin1Char('0'))).right(10);
  SetaVariavel(QStringLiteral("vvlx01"), FormataNumeroLargura(mascaraVlx, vlrConv));
  const double qtdVol = notaItensNumero(*TGFCAB, "QTDVOL");
  SetaVariavel(QStringLiteral("vqtdd01"), qtd(qtdVol != 0 ? qtdNeg / qtdVol : qtdNeg, 10));
  SetaVariavel(QStringLiteral("vqtd01"), qtd(qtdNeg, 10));
  SetaVariavel(QStringLiteral("vqtEx01"),
               NumeroPorExtenso(os::FormatFloat(QStringLiteral("#######0.00"), std::fabs(qtdConv))));
  SetaVariavel(QStringLiteral("vqtm01"), qtd(qtdNeg, 6));

  // Discounts and prices.
  const bool comDesconto = vlrDesc != 0 && valorItem != 0;
  const double percDesc = comDesconto ? Arredonda(vlrDesc / valorItem * 100, 2) : 0.0;
  SetaVariavel(QStringLiteral("vdes01"),
               comDesconto ? FormataNumeroLargura(QStringLiteral("#0.00"), percDesc) : QStringLiteral(" 0.00"));
  SetaVariavel(QStringLiteral("vpde01"), comDesconto
                                             ? FormataNumeroLargura(QStringLiteral("##.##"), percDesc) + QLatin1Char('%')
                                             : QStringLiteral("     %"));
  SetaVariavel(QStringLiteral("vvlr01"),
               notaItensDir(FormataValorLargura(Param.MascaraValor, 14, QLatin1Char('S'), vlrUnit), 14));
  const double liquidoUnit = qtdNeg != 0 ? (valorItem - vlrDesc) / qtdNeg : 0.0;
  SetaVariavel(QStringLiteral("vvld01"), FormataNumeroLargura(QStringLiteral("###,###,##0.00"), liquidoUnit));
  SetaVariavel(QStringLiteral("vvl301"), FormataNumeroLargura(QStringLiteral("###,###,##0.000"), liquidoUnit));
  SetaVariavel(QStringLiteral("vvl401"), FormataNumeroLargura(QStringLiteral("###,###,##0.0000"), liquidoUnit));
  const double liquidoConv = vlrConv - (vlrDesc != 0 && qtdConv != 0 ? vlrDesc / qtdConv : 0.0);
  SetaVariavel(QStringLiteral("vvlda01"), FormataNumeroLargura(QStringLiteral("###,###,##0.00"), liquidoConv));
  SetaVariavel(QStringLiteral("vvl3a01"), FormataNumeroLargura(QStringLiteral("###,###,##0.000"), liquidoConv));
  SetaVariavel(QStringLiteral("vvl4a01"), FormataNumeroLargura(QStringLiteral("###,###,##0.0000"), liquidoConv));
  SetaVariavel(QStringLiteral("vtot01"),
               notaItensDir(FormataValorLargura(Param.MascaraValor, 16, QLatin1Char('S'), vlrTot), 16));
  SetaVariavel(QStringLiteral("vtod01"), notaItensDir(FormataValorLargura(Param.MascaraValor, 16, QLatin1Char('S'),
                                                                          itemExcluido ? 0.0 : vlrTot - vlrDesc),
                                                      16));
  SetaVariavel(QStringLiteral("vvde01"), FormataNumeroLargura(QStringLiteral("#####,##0.00"), vlrDesc));

  // IPI.
  SetaVariavel(QStringLiteral("vpip01"), FormataNumeroLargura(QStringLiteral("#0.00"), percIpi));
  SetaVariavel(QStringLiteral("vpii01"), percIpi != 0 ? FormataNumeroLargura(QStringLiteral("##"), percIpi) +
                                                             QLatin1Char('%')
                                                       : QString(3, QLatin1Char(' ')));
  SetaVariavel(QStringLiteral("vcip01"), notaItensDir(notaItensTexto(*TGFIPI, "CODIPI"), 3));
  const QString codFisIpi = notaItensTexto(*TGFIPI, "CODFISIPI");
  SetaVariavel(QStringLiteral("vcfi01"), MascaraTexto(codFisIpi, QStringLiteral("   aa\\.aa\\.aa\\.aaa;0;")));
  SetaVariavel(QStringLiteral("vcf201"), codFisIpi);
  SetaVariavel(QStringLiteral("vpif01"),
               PreencheEsquerda(QString::number(notaItensInteiro(*TGFIPI, "PERCENTUAL")), 2, QLatin1Char('0')) +
                   QLatin1Char('%'));
  SetaVariavel(QStringLiteral("vipi01"), FormataNumeroLargura(QStringLiteral("#####,##0.00"), vlrIpi));
  const QString codTrib =
      PreencheEsquerda(QString::number(notaItensInteiro(itens, "CODTRIB")), 2, QLatin1Char('0'));
  const QString origem = notaItensTexto(pro, "ORIGPROD");
  SetaVariavel(QStringLiteral("vcti01"), origem + QLatin1Char('.') + codTrib);
  SetaVariavel(QStringLiteral("vct201"), origem + codTrib);

  // ICMS rate, printed with its decimals.
  const double aliquota = notaItensAliquota(itens);
  SetaVariavel(QStringLiteral("vicm01"), FormataNumeroLargura(QStringLiteral("#0.00"), aliquota) + QLatin1Char('%'));
  SetaVariavel(QStringLiteral("vicm11"), FormataNumeroLargura(QStringLiteral("#0.0"), aliquota) + QLatin1Char('%'));
  SetaVariavel(QStringLiteral("vicm21"), FormataNumeroLargura(QStringLiteral("#0.00"), aliquota) + QLatin1Char('%'));
  SetaVariavel(QStringLiteral("vqte01"),
               FormataNumeroLargura(QStringLiteral("#####0.000"), notaItensNumero(itens, "QTDENTREGUE")));
  SetaVariavel(QStringLiteral("vluc01"), FormataNumeroLargura(QStringLiteral("##0.00"), notaItensNumero(pro, "MARGLUCRO")));

  // Note accumulators.
  Acumulados.PesoLiquido += pesoLiq * qtdNeg;
  Acumulados.PesoBruto += pesoBruto * qtdNeg;
  Acumulados.QtdConvertida += qtdConv;
  ++Acumulados.QtdItens;
  if (notaItensTexto(itens, "USOPROD") == QLatin1String("S")) {
    Acumulados.TotalServicos += Arredonda(valorItem, 2);
    Acumulados.LiquidoServicos += Arredonda(valorItem - vlrDesc, 2);
  } else {
    Acumulados.TotalProdutos += Arredonda(valorItem, 2);
    Acumulados.LiquidoProdutos += Arredonda(valorItem - vlrDesc, 2);
  }
  if (qtdNeg != 0)
    Acumulados.TotalItensSemSubst +=
        Arredonda(Arredonda(vlrUnit - vlrDesc / qtdNeg - vlrSubst / qtdNeg, 2) * qtdNeg, 2);
  SetaVariavel(QStringLiteral("qtdite"), FormataNumeroLargura(QStringLiteral("###"), Acumulados.QtdItens));

  // ICMS rate slots: the item joins the slot of its rate and flag, else the
  // first free slot (rate 0), else a new one, so every distinct rate has one.
  const bool calculaIcms = !(TGFTOP && TGFTOP->Active() && notaItensTexto(*TGFTOP, "CALCICMS") == QLatin1String("A"));
  if (calculaIcms) {
    const double base = notaItensNumero(itens, "BASEICMS");
    const double valor = notaItensNumero(itens, "VLRICMS");
    TFaixaICMS* faixa = nullptr;
    for (TFaixaICMS& f : FaixasICMS)
      if (f.Aliquota == aliquota && f.Substituicao == substituicao) {
        faixa = &f;
        break;
      }
    if (faixa) {
      faixa->Base += base;
      faixa->Valor += valor;
    } else {
      for (TFaixaICMS& f : FaixasICMS)
        if (f.Aliquota == 0) {
          faixa = &f;
          break;
        }
      if (!faixa) {
        FaixasICMS.append(TFaixaICMS());
        faixa = &FaixasICMS.last();
      }
      faixa->Aliquota = aliquota;
      faixa->Substituicao = substituicao;
      faixa->Base = base;
      faixa->Valor = valor;
    }
  }

  // Weights and packaging.
  SetaVariavel(QStringLiteral("vpes01"), FormataNumeroLargura(QStringLiteral("###,##0.00"), pesoLiq * qtdNeg));
  SetaVariavel(QStringLiteral("vpl401"), FormataNumeroLargura(QStringLiteral("#####0.0000"), pesoLiq * qtdNeg));
  SetaVariavel(QStringLiteral("vpb401"), FormataNumeroLargura(QStringLiteral("#####0.0000"), pesoBruto * qtdNeg));
  SetaVariavel(QStringLiteral("vpl501"), FormataNumeroLargura(QStringLiteral("###0.0"), pesoLiq));
  SetaVariavel(QStringLiteral("vpb501"), FormataNumeroLargura(QStringLiteral("###0.0"), pesoBruto));
  SetaVariavel(QStringLiteral("vemb01"), notaItensDir(notaItensTexto(pro, "QTDEMB"), 3));

  // HTML observation lines.
  for (int i = 1; i <= 12; ++i) SetaVariavel(QStringLiteral("obshtm%1").arg(i), QStringLiteral(" "));
  const bool agrupado = Agrupamento != TAgrupamentoItens::Nenhum;
  const QString obs = notaItensTexto(itens, "OBSERVACAO");
  if (!agrupado && !obs.isEmpty()) {
    const QStringList linhas = obs.split(QRegularExpression(QStringLiteral("\r\n|\n")));
    for (int i = 0; i < linhas.size() && i <= 12; ++i) SetaVariavel(QStringLiteral("obshtm%1").arg(i), linhas[i]);
  }

  // Bonus discount, product codes of services, composition and group references.
  const double bonif = notaItensNumero(itens, "VLRDESCBONIF");
  SetaVariavel(QStringLiteral("vvbo01"), FormataNumeroLargura(QStringLiteral("#####,##0.00"), bonif));
  SetaVariavel(QStringLiteral("vdbo01"), FormataNumeroLargura(QStringLiteral("#####,##0.00"), bonif + vlrDesc));
  SetaVariavel(QStringLiteral("vncp01"), notaItensEsq(TextoComposicao(static_cast<int>(codProd)), 50));
  SetaVariavel(QStringLiteral("vnsb01"), notaItensEsq(ReferenciasGrupo(static_cast<int>(codProd)), 15));
  SetaVariavel(QStringLiteral("codtribmuniss01"), notaItensTexto(pro, "CODTRIBMUNISS"));
  SetaVariavel(QStringLiteral("codlst"), notaItensTexto(pro, "CODLST"));
  const QString tipMov = notaItensTexto(*TGFCAB, "TIPMOV");
  if (tipMov == QLatin1String("C") || tipMov == QLatin1String("O")) CustoItem();
}

void TfrmFuncoesImpressao::CarregaPrecosItem() { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TfrmFuncoesImpressao::CarregaItemCotacao(db::DataSet& itens) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TfrmFuncoesImpressao::CarregaClassificacao() { throw Exception(QStringLiteral("Operação ainda não disponível.")); }

QString TfrmFuncoesImpressao::TextoComposicao(int codProd) {
  db::Query q(nullptr, &dm_.dba);
  q.SQL = QStringList{QStringLiteral("SELECT P.PERCCOMPOSICAO, C.SIGLACOMPOSICAO FROM TGFPCO P"),
                      QStringLiteral("LEFT JOIN TGFCPD C ON C.CODCOMPOSICAO = P.CODCOMPOSICAO"),
                      QStringLiteral("WHERE P.CODPROD = :CODPROD ORDER BY P.SEQUENCIA")};
  q.ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
  q.Open();
  QString texto;
  for (; !q.Eof(); q.Next()) {
    const double perc = notaItensNumero(q, "PERCCOMPOSICAO");
    if (perc > 0) texto += os::FormatFloat(QStringLiteral("#0%"), perc);
    texto += notaItensTexto(q, "SIGLACOMPOSICAO") + QLatin1Char(' ');
  }
  return texto.trimmed();
}

QString TfrmFuncoesImpressao::ReferenciasGrupo(int codProd) {
  db::Query q(nullptr, &dm_.dba);
  q.SQL = QStringList{QStringLiteral("SELECT I.REFERENCIAGRUPO FROM TGFPIM P"),
                      QStringLiteral("JOIN TGFIMG I ON I.CODGRUPOIMAGEM = P.CODGRUPOIMAGEM"),
                      QStringLiteral("WHERE P.CODPROD = :CODPROD ORDER BY P.CODGRUPOIMAGEM")};
  q.ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
  q.Open();
  QStringList refs;
  for (; !q.Eof(); q.Next()) refs << notaItensTexto(q, "REFERENCIAGRUPO");
  return refs.join(QLatin1Char('/')).trimmed();
}
