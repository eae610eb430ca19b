// Block D: transport documents (D100 with D110 to D190 and D195/D197) and
// communication documents (D500 with D510 and D590, whose substituted tax
// goes to the assessment by state).
#include "base/DmTSI.h"
#include "base/servicos/IDmNumeracao.h"
#include "fiscal/efd/documentos.h"
#include "fiscal/efd/linhaDocumento.h"
#include "platform/db/Connection.h"

namespace efd {

using namespace efd::linha;
using num::Decimal;

namespace transporte {

const char* kModelosD100 = "7, 8, 9, 10, 11, 26, 27, 57, 902";
const char* kModelosD500 = "21, 22";

// The items of a note with their book row (ORIGEM "E") and, per item, the
// PIS and COFINS of its tax rows.
const char* kItensNota =
    "SELECT ITE.NUNOTA, ITE.SEQUENCIA, ITE.CODPROD, ITE.QTDNEG, ITE.VLRTOT, ITE.VLRDESC, ITE.VLRREPRED, ITE.VLRJUROS, "
    "ITE.USOPROD, ITE.PRODUTONFE, ITE.SEQUENCIAFISCAL, ITE.BASEICMS, ITE.BASESUBSTIT, PRO.ORIGPROD, "
    "PRO.CODVOL AS CODVOLPRO, PRO.TIPSUBST, PRO.CODGRUPOPROD, PRO.REFERENCIA, LIV.CODTRIB, LIV.CODCFO, "
    "LIV.BASEICMS AS BASEICMS_LIV, LIV.VLRICMS AS VLRICMS_LIV, LIV.ALIQICMS AS ALIQICMS_LIV, LIV.BASERETENCAO, "
    "LIV.ICMSRETENCAO, PAR.CLASSIFICMS, "
    "(SELECT SUM(DIN.VALOR) * 1.0 FROM TGFDIN DIN WHERE DIN.NUNOTA = ITE.NUNOTA AND DIN.SEQUENCIA = ITE.SEQUENCIA AND "
    "DIN.CODIMP = 6) AS VLRPIS, "
    "(SELECT SUM(DIN.VALOR) * 1.0 FROM TGFDIN DIN WHERE DIN.NUNOTA = ITE.NUNOTA AND DIN.SEQUENCIA = ITE.SEQUENCIA AND "
    "DIN.CODIMP = 7) AS VLRCOFINS "
    "FROM TGFITE ITE JOIN TGFCAB CAB ON CAB.NUNOTA = ITE.NUNOTA JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD "
    "JOIN TGFLIV LIV ON LIV.NUNOTA = ITE.NUNOTA AND LIV.SEQUENCIA = ITE.SEQUENCIA AND LIV.ORIGEM = 'E' AND "
    "LIV.CODEMP = :E AND LIV.ENTSAI = :ES LEFT JOIN TGFPAR PAR ON PAR.CODPARC = CAB.CODPARC "
    "WHERE ITE.NUNOTA = :N ORDER BY ITE.SEQUENCIAFISCAL, ITE.SEQUENCIA";


bool Cancelado(const QString& sit) {
  return sit == QLatin1String("02") || sit == QLatin1String("03") || sit == QLatin1String("04") ||
         sit == QLatin1String("05");
}

}  // namespace transporte

void DocumentosEFD::GeraBlocoD() {
  w_.MostraRegistro(QStringLiteral("Bloco D"));
  w_.IniciaBloco(QStringLiteral("D"));
  const bool d100 = w_.RegistroGerado(QStringLiteral("D100"));
  const bool d500 = w_.RegistroGerado(QStringLiteral("D500")) || w_.RegistroGerado(QStringLiteral("D600"));
  const bool dados =
      (d100 && (!Documentos(QString::fromLatin1(transporte::kModelosD100), true).isEmpty() ||
                (w_.RegistroGerado(QStringLiteral("D100"), QStringLiteral("S")) &&
                 !Inutilizadas(QString::fromLatin1(transporte::kModelosD100)).isEmpty()))) ||
      (d500 && !Documentos(QString::fromLatin1(transporte::kModelosD500), true).isEmpty());
  w_.GravaAbertura(QStringLiteral("D001"), dados);
  if (d100) GravaRegistroD100();
  if (d500) GravaRegistroD500();
  if (w_.RegistroGerado(QStringLiteral("D600"))) GravaRegistroD600();
  for (const char* r : {"D100", "D110", "D120", "D130", "D160", "D161", "D190", "D195", "D197", "D500", "D510",
                        "D590"}) {
    const QString reg = QString::fromLatin1(r);
    w_.IncluiTotal9900(reg, w_.Contador(reg));
  }
  w_.FechaBloco(QStringLiteral("D"));
}

void DocumentosEFD::GravaInutilizadasD100() {
  for (const QVariantMap& r : Inutilizadas(QString::fromLatin1(transporte::kModelosD100))) {
    TabelaRegistro& t = w_.Tabela(QStringLiteral("D100"));
    t.Esvazia();
    const int l = t.Acrescenta();
    t.Define(l, "IND_OPER", QStringLiteral("1"));
    t.Define(l, "IND_EMIT", QStringLiteral("0"));
    t.Define(l, "COD_MOD", CodModGov(I(r, "CODMODDOC")));
    t.Define(l, "COD_SIT", QStringLiteral("05"));
    t.Define(l, "SER", T(r, "SERIENOTA"));
    t.Define(l, "NUM_DOC", I(r, "NUMNOTA"));
    w_.GravaLinha(t, l);
    w_.Conta(QStringLiteral("D100"), 1);
    t.Esvazia();
  }
}

void DocumentosEFD::GravaRegistroD100() {
  w_.MostraRegistro(QStringLiteral("D100"));
  const QStringList tabelas{"D100", "D110", "D120", "D130", "D160", "D161", "D190", "C195", "C197"};
  auto esvazia = [&] {
    for (const QString& r : tabelas) w_.Tabela(r).Esvazia();
  };
  esvazia();
  if (w_.RegistroGerado(QStringLiteral("D100"), QStringLiteral("S"))) GravaInutilizadasD100();
  const int v = w_.IndiceVersao();
  const qint64 parcEmpresa = I(conv::Linha(c_, "SELECT CODPARC FROM TSIEMP WHERE CODEMP = :E",
                                           {{QStringLiteral("E"), conv::Int(codemp_)}}),
                               "CODPARC");
  TabelaRegistro& t = w_.Tabela(QStringLiteral("D100"));
  for (const QVariantMap& d : Documentos(QString::fromLatin1(transporte::kModelosD100), true)) {
    const QString entsai = T(d, "ENTSAI");
    if (!w_.RegistroGerado(QStringLiteral("D100"), entsai)) continue;
    doc_ = d;
    cab_ = Cabecalho(doc_);
    for (auto it = cab_.cbegin(); it != cab_.cend(); ++it)
      doc_.insert(it.key(), it.value());
    doc_.insert(QStringLiteral("CODPARCEMP"), parcEmpresa);
    const qint64 nunota = I(doc_, "NUNOTA");
    const QString origem = T(doc_, "ORIGEM");
    grandeCarga_ = RegistroDmNumeracao::Instancia().GrandeCargaConfirmada(nunota);
    const int l = t.Acrescenta();
    t.Define(l, "CHAVE", nunota);
    if (modelo_->Ativo()) modelo_->CompletaD100(t, l, T(Parceiro(I(doc_, "CODPARCREMETENTE")), "UF"));
    t.Define(l, "IND_OPER", IndicadorOperacao(entsai));
    const QString indEmit =
        IndicadorEmitente(entsai, T(doc_, "BASENUMERACAO"), T(doc_, "TIPMOV"), T(doc_, "ATUALLIVFIS"));
    t.Define(l, "IND_EMIT", indEmit);
    const qint64 modelo = I(doc_, "CODMODDOC");
    const QString codMod = CodModGov(modelo);
    t.Define(l, "COD_MOD", codMod);
    const QString sit =
        SituacaoDocumento(origem, T(doc_, "STATUSNFE"), T(doc_, "COMPLEMENTO"), static_cast<int>(I(doc_, "CFOP5929")));
    t.Define(l, "COD_SIT", sit);
    t.Define(l, "SER", T(doc_, "SERIENOTA"));
    t.Define(l, "NUM_DOC", I(doc_, "NUMNOTA"));
    if (indEmit == QLatin1String("0") || v >= 4) {
      QString chave = T(doc_, "CHAVECTE");
      if (chave.isEmpty() && origem != QLatin1String("F"))
        chave = T(doc_, "CHAVENFE").isEmpty() ? T(doc_, "CHAVENFENOTA") : T(doc_, "CHAVENFE");
      t.Define(l, "CHV_CTE", chave);
    }
    const bool cancelado = transporte::Cancelado(sit);
    if (codMod == QLatin1String("57") && !cancelado) {
      QString tipo = QStringLiteral("0");
      if (T(doc_, "COMPLEMENTO") == QLatin1String("S"))
        tipo = QStringLiteral("1");
      else if (!T(doc_, "CHAVECTEREF").isEmpty() || (origem == QLatin1String("E") && TemReferenciaCTe(nunota)))
        tipo = QStringLiteral("2");
      t.Define(l, "TP_CTE", tipo);
    }
    if (!cancelado) {
      const QString codPart = CodigoParticipante(origem, T(doc_, "EMPPARC"), I(doc_, "CODPARC"));
      t.Define(l, "COD_PART", codPart);
      w_.IncluiParticipante(codPart.toLongLong());
      t.Define(l, "DT_DOC", Ddmmyyyy(Dia(doc_, "DTDOC")));
      t.Define(l, "DT_A_P", Ddmmyyyy(Dia(doc_, "DHMOV")));
      t.Define(l, "VL_BC_ICMS", V(doc_, "BASEICMS"));
      t.Define(l, "VL_ICMS", V(doc_, "VLRICMS"));
      t.Define(l, "VL_NT", Decimal());
      if (origem != QLatin1String("F")) {
        t.Define(l, "VL_DOC", V(doc_, "VLRCTB"));
        const Decimal descItem = V(doc_, "VLRDESCTOTITEM");
        t.Define(l, "VL_DESC", V(doc_, "VLRDESCTOT") + (descItem < Decimal() ? Decimal() : descItem));
        t.Define(l, "IND_FRT",
                 IndicadorFreteD100(origem, entsai, I(doc_, "CODPARCDEST"), I(doc_, "CODPARCREMETENTE"),
                                    I(doc_, "CODPARCCAB"), V(doc_, "VLRNOTA"), v));
        t.Define(l, "VL_SERV", V(doc_, "VLRNOTA"));
        const qint64 codobs = I(doc_, "CODOBSPADRAO");
        if (codobs != 0 &&
            T(conv::Linha(c_, "SELECT GERAREFD FROM TGFOBS WHERE CODOBSPADRAO = :C",
                          {{QStringLiteral("C"), conv::Int(codobs)}}),
              "GERAREFD") == QLatin1String("I")) {
          t.Define(l, "COD_INF", QString::number(codobs));
          w_.IncluiInformacao(codobs);
        }
      } else {
        t.Define(l, "VL_DOC", V(doc_, "VLRCTB"));
        t.Define(l, "VL_SERV", V(doc_, "VLRCTB"));
        t.Define(l, "VL_DESC", Decimal());
        t.Define(l, "IND_FRT", IndicadorFreteD100(origem, entsai, 0, 0, 0, V(doc_, "VLRCTB"), v));
      }
      if (v >= 5 && origem != QLatin1String("F")) {
        chaveC195_ = 0;
        GravaRegistroC195(QStringLiteral("D195"), origem, true, nunota, QString::number(nunota), entsai);
      }
      if (modelo == 7 && origem != QLatin1String("F")) {
        GeraRegistroD110();
      } else {
        for (const QVariantMap& r : conv::Linhas(
                 c_,
                 "SELECT CODTRIB, CODCFO, ALIQICMS, SUM(VLRCTB) * 1.0 AS VLRCTB, SUM(BASEICMS) * 1.0 AS BASEICMS, "
                 "SUM(VLRICMS) * 1.0 AS VLRICMS FROM TGFLIV WHERE ORIGEM = :O AND NUNOTA = :N GROUP BY CODTRIB, CODCFO, "
                 "ALIQICMS ORDER BY CODTRIB, CODCFO, ALIQICMS",
                 {{QStringLiteral("O"), conv::Txt(origem)}, {QStringLiteral("N"), conv::Int(nunota)}}))
          AcumulaRegistroD190(T(r, "CODTRIB"),
                              static_cast<int>(modelo_->CFOPLivro(static_cast<int>(I(r, "CODCFO")))), Decimal(),
                              V(r, "VLRICMS"), V(r, "BASEICMS"), V(r, "VLRCTB"), V(r, "ALIQICMS"));
      }
      if (modelo == 7) GeraRegistroD120();
      if (modelo == 8) GeraRegistroD130();
      GeraRegistroD160();
    }
    w_.Conta(QStringLiteral("D100"), w_.EscreveD100());
    esvazia();
  }
}

QList<DocumentosEFD::ItemServico> DocumentosEFD::ItensServico(const QString& registroPai, bool& pelaSequencia) {
  const QString entsai = T(doc_, "ENTSAI");
  const qint64 nunota = I(doc_, "NUNOTA");
  PreparaTotaisItens(nunota, w_.Tabela(registroPai).TextoDe(0, "COD_MOD"), T(doc_, "SERIENOTA"),
                     T(doc_, "TIPOIMPKIT"));
  const QList<QVariantMap> itens = conv::Linhas(c_, QString::fromLatin1(transporte::kItensNota),
                                                {{QStringLiteral("N"), conv::Int(nunota)},
                                                 {QStringLiteral("E"), conv::Int(codemp_)},
                                                 {QStringLiteral("ES"), conv::Txt(entsai)}});
  QList<ItemServico> r;
  if (itens.isEmpty()) return r;
  const Decimal descontoNota = V(doc_, "VLRDESCTOT");
  QVector<Decimal> valores;
  for (const QVariantMap& it : itens) valores << V(it, "VLRTOT");
  Decimal resto =
      descontoNota > Decimal() ? RestoDescontoRateio(valores, Totais().vlrtot, descontoNota) : descontoNota;
  const bool liquido =
      TDmTSI::UsaVlrLiqItemNFe(QString::number(I(doc_, "CODMODDOC")), p_.vlrLiqItemNFeEmpresa, T(doc_, "VLRLIQITEMNFE"));
  pelaSequencia = I(itens.first(), "SEQUENCIAFISCAL") != 0;
  for (const QVariantMap& item : itens) {
    ItemServico s;
    s.item = item;
    const qint64 codprodItem = I(item, "CODPROD");
    s.cfop = static_cast<int>(
        modelo_->CFOPItem(CFOPItem(item, nunota, T(doc_, "TIPMOV"), entsai), [&] { return CodigoExportacao(codprodItem); }));
    s.vc = ValoresItem(ValoresDaLinha(item), grandeCarga_, liquido, descontoNota,
                       descontoNota > Decimal() ? Totais().vlrtot : Decimal(), resto);
    s.cst = CstIcms(T(item, "ORIGPROD"), T(item, "CODTRIB"), 0);
    s.icms = V(item, "VLRICMS_LIV");
    r << s;
  }
  return r;
}

void DocumentosEFD::GeraRegistroD110() {
  const QString entsai = T(doc_, "ENTSAI");
  if (!w_.RegistroGerado(QStringLiteral("D110"), entsai)) return;
  const qint64 nunota = I(doc_, "NUNOTA");
  bool pelaSequencia = false;
  const QList<ItemServico> itens = ItensServico(QStringLiteral("D100"), pelaSequencia);
  TabelaRegistro& t = w_.Tabela(QStringLiteral("D110"));
  for (const ItemServico& s : itens) {
    const QVariantMap& item = s.item;
    const int cfop = s.cfop;
    const ValoresCalculados& vc = s.vc;
    const QString& cst = s.cst;
    const Decimal icms = s.icms;
    const QString codItem =
        CodigoItem(QString(), I(item, "CODPROD"), static_cast<int>(I(item, "PRODUTONFE")), T(item, "REFERENCIA"));
    AcumulaRegistroD190(cst, cfop,
                        ValorReducaoBase(nunota, I(item, "SEQUENCIA"), 1, static_cast<int>(I(item, "CODTRIB")),
                                         vc.base != vc.valor),
                        icms, vc.base, vc.valor, vc.aliquota);
    if (entsai == QLatin1String("E")) continue;
    const int l = t.Acrescenta();
    t.Define(l, "NUM_ITEM", pelaSequencia ? I(item, "SEQUENCIAFISCAL") : static_cast<qint64>(l + 1));
    t.Define(l, "COD_ITEM", codItem);
    t.Define(l, "VL_SERV", vc.valor);
    t.Define(l, "VL_OUT", Decimal());
    t.Define(l, "CST_ICMS", cst);
    t.Define(l, "CFOP", static_cast<qint64>(cfop));
    t.Define(l, "VL_BC_ICMS", vc.base);
    t.Define(l, "ALIQ_ICMS", vc.aliquota);
    t.Define(l, "VL_ICMS", icms);
    w_.IncluiProduto(I(item, "CODPROD"), codItem);
    w_.IncluiUnidade(T(item, "CODVOLPRO").left(2));
  }
}

bool DocumentosEFD::TemReferenciaCTe(qint64 nunota) {
  // AD_REFCTE is a column a database may add to its notes; read only where
  // the catalogue has it.
  if (!temRefCTE_) return false;
  return !T(conv::Linha(c_, "SELECT AD_REFCTE FROM TGFCAB WHERE NUNOTA = :N", {{QStringLiteral("N"), conv::Int(nunota)}}),
            "AD_REFCTE")
              .isEmpty();
}

QVariantMap DocumentosEFD::Parceiro(qint64 codparc) {
  return conv::Linha(c_,
                     "SELECT PAR.CODPARC, PAR.TIPPESSOA, PAR.CGC_CPF, PAR.IDENTINSCESTAD, CID.CODMUNFIS, UFS.UF "
                     "FROM TGFPAR PAR LEFT JOIN TSICID CID ON CID.CODCID = PAR.CODCID LEFT JOIN TSIUFS UFS ON "
                     "UFS.CODUF = CID.UF WHERE PAR.CODPARC = :P",
                     {{QStringLiteral("P"), conv::Int(codparc)}});
}

qint64 DocumentosEFD::MunicipioParticipante(qint64 codparc, qint64 alternativo) {
  const qint64 p = codparc != 0 ? codparc : alternativo;
  if (p == 0) return 0;
  return I(Parceiro(p), "CODMUNFIS");
}

void DocumentosEFD::DadosVeiculo(qint64 codveiculo, QString& placa, QString& uf, qint64 ufVeiculo,
                                 qint64 ordemCarga) {
  uf.clear();
  placa = placa.trimmed();
  qint64 codigoUF = 0;
  if (!placa.isEmpty()) {
    codigoUF = ufVeiculo;
  } else {
    qint64 veiculo = codveiculo;
    if (ordemCarga != 0)
      veiculo = I(conv::Linha(c_, "SELECT CODVEICULO FROM TGFORD WHERE CODEMP = :E AND ORDEMCARGA = :O",
                              {{QStringLiteral("E"), conv::Int(codemp_)}, {QStringLiteral("O"), conv::Int(ordemCarga)}}),
                  "CODVEICULO");
    if (veiculo != 0) {
      const QVariantMap vei = conv::Linha(c_,
                                          "SELECT VEI.PLACA, CID.UF FROM TGFVEI VEI LEFT JOIN TSICID CID ON "
                                          "CID.CODCID = VEI.CODCID WHERE VEI.CODVEICULO = :V",
                                          {{QStringLiteral("V"), conv::Int(veiculo)}});
      placa = T(vei, "PLACA").remove(QLatin1Char('-'));
      codigoUF = I(vei, "UF");
    }
  }
  if (codigoUF != 0)
    uf = T(conv::Linha(c_, "SELECT UF FROM TSIUFS WHERE CODUF = :U", {{QStringLiteral("U"), conv::Int(codigoUF)}}),
           "UF");
}

void DocumentosEFD::ListaFaltasTransporte(const TabelaRegistro& t, int l, const QString& placa) {
  QStringList faltas;
  if (t.TextoDe(l, "COD_MUN_ORIG").toLongLong() == 0) faltas << QStringLiteral("município de origem");
  if (t.TextoDe(l, "COD_MUN_DEST").toLongLong() == 0) faltas << QStringLiteral("município de destino");
  if (placa.isEmpty()) faltas << QStringLiteral("veículo");
  if (!faltas.isEmpty())
    w_.GravaErro(I(doc_, "NUNOTA"), 0, T(doc_, "ORIGEM"), t.Reg(),
                 QStringLiteral("Documento %1 sem %2: gravados vazios ou zerados.")
                     .arg(I(doc_, "NUMNOTA"))
                     .arg(faltas.join(QStringLiteral(", "))));
}

void DocumentosEFD::GeraRegistroD120() {
  if (!w_.RegistroGerado(QStringLiteral("D120"), T(doc_, "ENTSAI"))) return;
  TabelaRegistro& t = w_.Tabela(QStringLiteral("D120"));
  const int l = t.Acrescenta();
  t.Define(l, "COD_MUN_ORIG", MunicipioParticipante(I(doc_, "CODPARCREMETENTE"), I(doc_, "CODPARCEMP")));
  t.Define(l, "COD_MUN_DEST", MunicipioParticipante(I(doc_, "CODPARCDEST"), I(doc_, "CODPARCCAB")));
  QString placa = T(doc_, "PLACA").remove(QLatin1Char('-')), uf;
  DadosVeiculo(I(doc_, "CODVEICULO"), placa, uf, I(doc_, "UFVEICULO"), I(doc_, "ORDEMCARGA"));
  t.Define(l, "VEIC_ID", placa);
  t.Define(l, "UF_ID", uf);
  ListaFaltasTransporte(t, l, placa);
}

void DocumentosEFD::GeraRegistroD130() {
  if (!w_.RegistroGerado(QStringLiteral("D130"), T(doc_, "ENTSAI"))) return;
  TabelaRegistro& t = w_.Tabela(QStringLiteral("D130"));
  const int l = t.Acrescenta();
  for (const auto& [campo, coluna] : {std::pair{"COD_PART_CONSG", "CODPARCCONSIGNATARIO"},
                                      std::pair{"COD_PART_RED", "CODPARCREDESPACHO"}}) {
    const qint64 p = I(doc_, coluna);
    t.Define(l, QString::fromLatin1(campo), p != 0 ? Zeros(p, 9) : QString());
    w_.IncluiParticipante(p);
  }
  t.Define(l, "IND_FRT_RED", QStringLiteral("0"));
  t.Define(l, "COD_MUN_ORIG", MunicipioParticipante(I(doc_, "CODPARCREMETENTE"), I(doc_, "CODPARCEMP")));
  t.Define(l, "COD_MUN_DEST", MunicipioParticipante(I(doc_, "CODPARCDEST"), I(doc_, "CODPARCCAB")));
  QString placa = T(doc_, "PLACA").remove(QLatin1Char('-')), uf;
  DadosVeiculo(I(doc_, "CODVEICULO"), placa, uf, I(doc_, "UFVEICULO"), I(doc_, "ORDEMCARGA"));
  t.Define(l, "VEIC_ID", placa);
  t.Define(l, "UF_ID", uf);
  ListaFaltasTransporte(t, l, placa);
  t.Define(l, "VL_LIQ_FRT", V(doc_, "VLRNOTA"));
  t.Define(l, "VL_FRT", V(doc_, "VLRNOTA"));
  for (const char* c : {"VL_SEC_CAT", "VL_DESP", "VL_PEDG", "VL_OUT"}) t.Define(l, QString::fromLatin1(c), Decimal());
}

void DocumentosEFD::GeraRegistroD160() {
  if (!w_.RegistroGerado(QStringLiteral("D160"), T(doc_, "ENTSAI"))) return;
  TabelaRegistro& t = w_.Tabela(QStringLiteral("D160"));
  const int l = t.Acrescenta();
  t.Define(l, "DESPACHO", QString());
  auto lado = [&](qint64 codparc, qint64 alternativo, const char* mun, const char* doc, const char* ie) {
    const qint64 municipio = MunicipioParticipante(codparc, alternativo);
    t.Define(l, QString::fromLatin1(mun), municipio);
    t.Define(l, QString::fromLatin1(ie), QString());
    if (municipio == 0) {
      t.Define(l, QString::fromLatin1(doc), QString(14, QLatin1Char('0')));
      w_.GravaErro(I(doc_, "NUNOTA"), 0, T(doc_, "ORIGEM"), QStringLiteral("D160"),
                   QStringLiteral("Documento %1 sem município do %2: gravados município 0 e CNPJ/CPF zerado.")
                       .arg(I(doc_, "NUMNOTA"))
                       .arg(QString::fromLatin1(mun) == QLatin1String("COD_MUN_ORI") ? QStringLiteral("remetente")
                                                                                      : QStringLiteral("destinatário")));
      return;
    }
    const QVariantMap p = Parceiro(codparc != 0 ? codparc : alternativo);
    t.Define(l, QString::fromLatin1(doc),
             T(p, "CGC_CPF").rightJustified(T(p, "TIPPESSOA") == QLatin1String("F") ? 11 : 14, QLatin1Char('0')));
    const QString inscricao = T(p, "IDENTINSCESTAD");
    if (!inscricao.toUpper().contains(QLatin1String("ISENTO"))) t.Define(l, QString::fromLatin1(ie), inscricao);
  };
  lado(I(doc_, "CODPARCREMETENTE"), I(doc_, "CODPARCEMP"), "COD_MUN_ORI", "CNPJ_CPF_REM", "IE_REM");
  lado(I(doc_, "CODPARCDEST"), I(doc_, "CODPARCCAB"), "COD_MUN_DEST", "CNPJ_CPF_DEST", "IE_DEST");
  GeraRegistroD161();
}

void DocumentosEFD::GeraRegistroD161() {
  if (!w_.RegistroGerado(QStringLiteral("D161"))) return;
  const QList<QVariantMap> locais = conv::Linhas(
      c_,
      "SELECT NCE.TIPO, NCE.TIPOTRANSP, NCE.CODPARC, NCE.CGC_CPF, NCE.INSCESTAD, NCE.CODMUNFIS, "
      "PAR.CODPARC AS EXISTE, PAR.CGC_CPF AS CGCPAR, PAR.IDENTINSCESTAD, CID.CODMUNFIS AS MUNPAR FROM TGFNCE NCE "
      "LEFT JOIN TGFPAR PAR ON PAR.CODPARC = NCE.CODPARC LEFT JOIN TSICID CID ON CID.CODCID = PAR.CODCID "
      "WHERE NCE.NUNOTA = :N AND NCE.TIPO IN ('C', 'E') ORDER BY NCE.SEQUENCIA",
      {{QStringLiteral("N"), conv::Int(I(doc_, "NUNOTA"))}});
  TabelaRegistro& t = w_.Tabela(QStringLiteral("D161"));
  int l = -1;
  for (const QString& tipo : {QStringLiteral("C"), QStringLiteral("E")})
    for (const QVariantMap& r : locais) {
      if (T(r, "TIPO") != tipo) continue;
      if (l < 0) {
        l = t.Acrescenta();
        t.Define(l, "IND_CARGA", T(r, "TIPOTRANSP"));
      }
      const bool parceiro = I(r, "CODPARC") != 0 && I(r, "EXISTE") != 0;
      const QString sufixo = tipo == QLatin1String("C") ? QStringLiteral("_COL") : QStringLiteral("_ENTG");
      t.Define(l, "CNPJ" + sufixo, parceiro ? T(r, "CGCPAR") : T(r, "CGC_CPF"));
      t.Define(l, "IE" + sufixo, parceiro ? T(r, "IDENTINSCESTAD") : T(r, "INSCESTAD"));
      t.Define(l, "COD_MUN" + sufixo, parceiro ? I(r, "MUNPAR") : I(r, "CODMUNFIS"));
      break;
    }
}

void DocumentosEFD::AcumulaRegistroD190(const QString& cst, int cfop, Decimal redBase, Decimal icms, Decimal base,
                                        Decimal vlOpr, Decimal aliquota) {
  if (!w_.RegistroGerado(QStringLiteral("D190"), T(doc_, "ENTSAI"))) return;
  const QString c = cst.trimmed().rightJustified(3, QLatin1Char('0'));
  TabelaRegistro& t = w_.Tabela(QStringLiteral("D190"));
  int l = -1;
  for (int k = 0; k < t.Linhas() && l < 0; ++k)
    if (t.TextoDe(k, "CST_ICMS") == c && std::get<qint64>(*t.Valor(k, "CFOP")) == cfop &&
        t.Quantia(k, "ALIQ_ICMS") == aliquota)
      l = k;
  if (l < 0) {
    l = t.Acrescenta();
    t.Define(l, "CST_ICMS", c);
    t.Define(l, "CFOP", static_cast<qint64>(cfop));
    t.Define(l, "ALIQ_ICMS", aliquota);
    for (const char* f : {"VL_OPR", "VL_BC_ICMS", "VL_ICMS", "VL_RED_BC"}) t.Define(l, QString::fromLatin1(f), Decimal());
    t.Define(l, "COD_OBS", QString());
  }
  auto soma = [&](const char* f, Decimal mais) {
    t.Define(l, QString::fromLatin1(f), t.Quantia(l, QString::fromLatin1(f)) + mais);
  };
  soma("VL_OPR", vlOpr);
  soma("VL_BC_ICMS", base);
  soma("VL_ICMS", icms);
  soma("VL_RED_BC", redBase);
}

void DocumentosEFD::GravaRegistroD500() {
  w_.MostraRegistro(QStringLiteral("D500"));
  const QStringList tabelas{"D500", "D510", "D590"};
  auto esvazia = [&] {
    for (const QString& r : tabelas) w_.Tabela(r).Esvazia();
  };
  esvazia();
  TabelaRegistro& t = w_.Tabela(QStringLiteral("D500"));
  for (const QVariantMap& d : Documentos(QString::fromLatin1(transporte::kModelosD500), true)) {
    doc_ = d;
    cab_ = Cabecalho(doc_);
    for (auto it = cab_.cbegin(); it != cab_.cend(); ++it)
      doc_.insert(it.key(), it.value());
    const QString entsai = T(doc_, "ENTSAI"), origem = T(doc_, "ORIGEM");
    const qint64 nunota = I(doc_, "NUNOTA");
    grandeCarga_ = RegistroDmNumeracao::Instancia().GrandeCargaConfirmada(nunota);
    const int l = t.Acrescenta();
    t.Define(l, "IND_OPER", IndicadorOperacao(entsai));
    t.Define(l, "IND_EMIT",
             IndicadorEmitente(entsai, T(doc_, "BASENUMERACAO"), T(doc_, "TIPMOV"), T(doc_, "ATUALLIVFIS")));
    const QString codPart = CodigoParticipante(origem, T(doc_, "EMPPARC"), I(doc_, "CODPARC"));
    t.Define(l, "COD_PART", codPart);
    t.Define(l, "COD_MOD", CodModGov(I(doc_, "CODMODDOC")));
    t.Define(l, "COD_SIT",
             SituacaoDocumento(origem, T(doc_, "STATUSNFE"), T(doc_, "COMPLEMENTO"), static_cast<int>(I(doc_, "CODCFO"))));
    t.Define(l, "SER", T(doc_, "SERIENOTA"));
    t.Define(l, "SUB", QString());
    t.Define(l, "NUM_DOC", I(doc_, "NUMNOTA"));
    t.Define(l, "DT_DOC", Ddmmyyyy(Dia(doc_, "DTDOC")));
    t.Define(l, "DTDOC", Dia(doc_, "DTDOC"));
    t.Define(l, "DT_A_P", Ddmmyyyy(Dia(doc_, "DHMOV")));
    if (origem != QLatin1String("F")) {
      const Decimal descItem = V(doc_, "VLRDESCTOTITEM");
      const Decimal desconto = V(doc_, "VLRDESCTOT") + (descItem < Decimal() ? Decimal() : descItem);
      t.Define(l, "VL_DOC", V(doc_, "VLRNOTA"));
      t.Define(l, "VL_DESC", desconto);
      t.Define(l, "VL_SERV", V(doc_, "VLRNOTA") + desconto);
      Decimal pis, cofins;
      SomaPISCOFINS(nunota, SequenciaPositiva(entsai, T(doc_, "TIPMOV")) == QLatin1String("S"), pis, cofins);
      t.Define(l, "VL_PIS", pis.Arredonda(2));
      t.Define(l, "VL_COFINS", cofins.Arredonda(2));
      t.Define(l, "VL_DA", V(doc_, "VLRDESPESAS"));
      t.Define(l, "TP_ASSINANTE", T(doc_, "TPASSINANTE"));
    } else {
      for (const char* c : {"VL_DOC", "VL_SERV"}) t.Define(l, QString::fromLatin1(c), V(doc_, "VLRCTB"));
      for (const char* c : {"VL_DESC", "VL_PIS", "VL_COFINS", "VL_DA"}) t.Define(l, QString::fromLatin1(c), Decimal());
      t.Define(l, "TP_ASSINANTE", QString());
    }
    t.Define(l, "VL_SERV_NT", Decimal());
    t.Define(l, "VL_TERC", Decimal());
    t.Define(l, "VL_BC_ICMS", V(doc_, "BASEICMS"));
    t.Define(l, "VL_ICMS", V(doc_, "VLRICMS"));
    const qint64 codobs = I(doc_, "CODOBSPADRAO");
    if (origem != QLatin1String("F") && codobs != 0 &&
        T(conv::Linha(c_, "SELECT GERAREFD FROM TGFOBS WHERE CODOBSPADRAO = :C",
                      {{QStringLiteral("C"), conv::Int(codobs)}}),
          "GERAREFD") == QLatin1String("I")) {
      t.Define(l, "COD_INF", QString::number(codobs));
      w_.IncluiInformacao(codobs);
    }
    t.Define(l, "COD_CTA", QString());
    if (!w_.RegistroGerado(QStringLiteral("D500"), entsai)) {
      esvazia();
      continue;
    }
    w_.IncluiParticipante(codPart.toLongLong());
    if (origem != QLatin1String("F")) {
      GeraRegistroD510();
    } else {
      for (const QVariantMap& r : conv::Linhas(
               c_,
               "SELECT CODTRIB, CODCFO, ALIQICMS, SUM(VLRCTB) * 1.0 AS VLRCTB, SUM(BASEICMS) * 1.0 AS BASEICMS, "
               "SUM(VLRICMS) * 1.0 AS VLRICMS FROM TGFLIV WHERE ORIGEM = :O AND NUNOTA = :N GROUP BY CODTRIB, CODCFO, "
               "ALIQICMS ORDER BY CODTRIB, CODCFO, ALIQICMS",
               {{QStringLiteral("O"), conv::Txt(origem)}, {QStringLiteral("N"), conv::Int(nunota)}}))
        AcumulaRegistroD590(QStringLiteral("0") + T(r, "CODTRIB").rightJustified(2, QLatin1Char('0')),
                            static_cast<int>(I(r, "CODCFO")), Decimal(), Decimal(), Decimal(), V(r, "VLRICMS"),
                            V(r, "BASEICMS"), V(r, "VLRCTB"), V(r, "ALIQICMS"));
    }
    w_.Conta(QStringLiteral("D500"), w_.EscreveD500());
    esvazia();
  }
}

void DocumentosEFD::GeraRegistroD510() {
  const QString entsai = T(doc_, "ENTSAI");
  const qint64 nunota = I(doc_, "NUNOTA");
  bool pelaSequencia = false;
  const QList<ItemServico> itens = ItensServico(QStringLiteral("D500"), pelaSequencia);
  if (itens.isEmpty()) return;
  const bool grava = entsai != QLatin1String("E") && w_.RegistroGerado(QStringLiteral("D510"), entsai);
  TabelaRegistro& t = w_.Tabela(QStringLiteral("D510"));
  int posicao = 0;
  for (const ItemServico& s : itens) {
    ++posicao;
    const QVariantMap& item = s.item;
    const int cfop = s.cfop;
    const ValoresCalculados& vc = s.vc;
    const QString& cst = s.cst;
    const Decimal desconto = vc.desconto + vc.parte;
    const Decimal icms = s.icms;
    AcumulaRegistroD590(cst, cfop,
                        ValorReducaoBase(nunota, I(item, "SEQUENCIA"), 1, static_cast<int>(I(item, "CODTRIB")),
                                         vc.base != vc.valor),
                        V(item, "ICMSRETENCAO"), V(item, "BASERETENCAO"), icms, vc.base, vc.valor - desconto,
                        vc.aliquota);
    if (!grava) continue;
    const QString codItem =
        CodigoItem(QString(), I(item, "CODPROD"), static_cast<int>(I(item, "PRODUTONFE")), T(item, "REFERENCIA"));
    const int l = t.Acrescenta();
    t.Define(l, "NUM_ITEM", pelaSequencia ? I(item, "SEQUENCIAFISCAL") : static_cast<qint64>(posicao));
    t.Define(l, "COD_ITEM", codItem);
    t.Define(l, "COD_CLASS", static_cast<qint64>(0));
    t.Define(l, "QTD", V(item, "QTDNEG"));
    t.Define(l, "UNID", T(item, "CODVOLPRO").left(2));
    t.Define(l, "VL_ITEM", vc.valor);
    t.Define(l, "VL_DESC", desconto);
    t.Define(l, "CST_ICMS", cst);
    t.Define(l, "CFOP", static_cast<qint64>(cfop));
    t.Define(l, "VL_BC_ICMS", vc.base);
    t.Define(l, "ALIQ_ICMS", vc.aliquota);
    t.Define(l, "VL_ICMS", icms);
    t.Define(l, "VL_BC_ICMS_ST", V(item, "BASERETENCAO"));
    t.Define(l, "VL_ICMS_ST", V(item, "ICMSRETENCAO"));
    t.Define(l, "IND_REC", QStringLiteral("0"));
    t.Define(l, "COD_PART", QString());
    t.Define(l, "VL_PIS", V(item, "VLRPIS").Arredonda(2));
    t.Define(l, "VL_COFINS", V(item, "VLRCOFINS").Arredonda(2));
    t.Define(l, "COD_CTA", QString());
    w_.IncluiProduto(I(item, "CODPROD"), codItem);
    w_.IncluiUnidade(T(item, "CODVOLPRO").left(2));
  }
}

void DocumentosEFD::AcumulaRegistroD590(const QString& cst, int cfop, Decimal redBase, Decimal st, Decimal baseST,
                                        Decimal icms, Decimal base, Decimal vlOpr, Decimal aliquota) {
  const QString entsai = T(doc_, "ENTSAI");
  if (!w_.RegistroGerado(QStringLiteral("D590"), entsai)) return;
  const QString c = cst.trimmed().rightJustified(3, QLatin1Char('0'));
  TabelaRegistro& t = w_.Tabela(QStringLiteral("D590"));
  int l = -1;
  for (int k = 0; k < t.Linhas() && l < 0; ++k)
    if (t.TextoDe(k, "CST_ICMS") == c && std::get<qint64>(*t.Valor(k, "CFOP")) == cfop &&
        t.Quantia(k, "ALIQ_ICMS") == aliquota)
      l = k;
  if (l < 0) {
    l = t.Acrescenta();
    t.Define(l, "CST_ICMS", c);
    t.Define(l, "CFOP", static_cast<qint64>(cfop));
    t.Define(l, "ALIQ_ICMS", aliquota);
    for (const char* f : {"VL_OPR", "VL_BC_ICMS", "VL_ICMS", "VL_BC_ICMS_ST", "VL_ICMS_ST", "VL_RED_BC"})
      t.Define(l, QString::fromLatin1(f), Decimal());
    t.Define(l, "COD_OBS", QString());
  }
  auto soma = [&](const char* f, Decimal mais) {
    t.Define(l, QString::fromLatin1(f), t.Quantia(l, QString::fromLatin1(f)) + mais);
  };
  soma("VL_OPR", vlOpr);
  soma("VL_BC_ICMS", base);
  soma("VL_ICMS", icms);
  soma("VL_BC_ICMS_ST", baseST);
  soma("VL_ICMS_ST", st);
  soma("VL_RED_BC", redBase);
  const QString uf = entsai == QLatin1String("E") ? T(doc_, "UFORIGEM") : T(doc_, "UFDESTINO");
  w_.AcumulaICMSSTUF(uf, cfop, Dia(doc_, "DHMOV"), st);
}

void DocumentosEFD::GravaRegistroD600() {
  // The consolidated communication records are never filled here.
  w_.MostraRegistro(QStringLiteral("D600"));
  for (const char* r : {"D600", "D610", "D620", "D690"}) w_.Tabela(QString::fromLatin1(r)).Esvazia();
}

}  // namespace efd
