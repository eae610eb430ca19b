#include "logistics/storage/dmArm.h"

#include <QCoreApplication>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/rotinas.h"
#include "commercial/notes/criaNota.h"
#include "finance/titles/insereTitulo.h"
#include "logistics/storage/dmLaudoArmazem.h"
#include "logistics/storage/notasGeradas.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Dialect.h"

namespace dmArm {

using conv::Int;
using conv::Txt;
using num::Decimal;

const QString kContrato = QStringLiteral(
    "SELECT CON.NUMCONTRATO, CON.CODPARC, CON.CODEMP, CON.CODMOEDA, CON.NUNOTA, CON.CODTDC, CON.CODEMPRESP,"
    " PSC.KITSERVICOS, PSC.TIPCOBKIT, PSC.CODPROD, PSC.DTULTCOB, PSC.DTULTQUEBRA, PSC.UNIDCONVERSAO, PSC.RESPKITSERV,"
    " PSC.RESPARMAZ FROM TCSPSC PSC, TCSCON CON WHERE PSC.NUMCONTRATO = CON.NUMCONTRATO AND CON.ATIVO = 'S'"
    " AND ( ( :NUMCONTRATO <> 0 AND CON.NUMCONTRATO = :NUMCONTRATO ) OR ( :NUNOTA <> 0 AND CON.NUMCONTRATO ="
    " ( SELECT NUMCONTRATO FROM TGFCAB WHERE NUNOTA = :NUNOTA ) ) )"
    // A note's own product first, when the contract holds several.
    " ORDER BY CASE WHEN PSC.CODPROD IN (SELECT CODPROD FROM TGFITE WHERE NUNOTA = :NUNOTA) THEN 0 ELSE 1 END,"
    " PSC.CODPROD");

Decimal ValorDe(const QVariantMap& l, const char* c) { return conv::Quantia(l.value(QLatin1String(c))); }

}  // namespace dmArm

using namespace dmArm;

TdmArmServicos::TdmArmServicos(TDmTSI& dm, QObject* dono) : TdmArm(dono), dm_(dm) {
  VincKitPorVlr = dm.ParamLogico(QStringLiteral("VINCKITPORVLR")) == QLatin1String("S");
  CalKitPesoBruto = dm.ParamLogico(QStringLiteral("CALKITPESOBRUTO")) == QLatin1String("S");
  CodKitServico = dm.ParamInteiro(QStringLiteral("CODKITSERVICO"));
  CodServArm = dm.ParamInteiro(QStringLiteral("CODSERVARM"));
  CodUmidade = dm.ParamInteiro(QStringLiteral("CODUMIDADE"));
  NotaModKitServ = dm.ParamInteiro(QStringLiteral("NOTAMODKITSERV"));
  NotaEntKitServ = dm.ParamInteiro(QStringLiteral("NOTAENTKITSERV"));
  TopBaiRecSer = dm.ParamInteiro(QStringLiteral("TOPBAIRECSER"));
  TopBaiDespSer = dm.ParamInteiro(QStringLiteral("TOPBAIDESPSER"));
  ContaBaixaSer = dm.ParamInteiro(QStringLiteral("CONTABAIXASER"));
}

db::Connection& TdmArmServicos::C() const { return dm_.dba; }

QVariantMap TdmArmServicos::AbreContrato(qint64 numContrato, qint64 nuNota) {
  const QVariantMap c =
      conv::Linha(C(), kContrato, {{QStringLiteral("NUMCONTRATO"), Int(numContrato)}, {QStringLiteral("NUNOTA"), Int(nuNota)}});
  if (c.isEmpty()) throw Exception(QStringLiteral("Não foi possível abrir o contrato ou não está ativo."));
  return c;
}

// ---- storage price ----------------------------------------------------------------------

Decimal TdmArmServicos::ValorUnitario(qint64 nuNota) {
  const QVariantMap c = AbreContrato(0, nuNota);
  const Decimal unid = ValorDe(c, "UNIDCONVERSAO");
  if (unid.Zero()) throw Exception(QStringLiteral("Unidade de conversão no contrato não pode ser ZERO."));
  kitResponsavel_ = conv::Texto(c, "RESPKITSERV") == QLatin1String("E");
  return CotacaoMoeda(conv::Inteiro(c, "CODMOEDA")).Dividido(unid).Arredonda(8);
}

Decimal TdmArmServicos::CotacaoMoeda(qint64 codMoeda) {
  const QDate hoje = os::ToQDate(dm_.DataHoraServidor());
  if (moedaCotacao_ == codMoeda && diaCotacao_ == hoje) return cotacao_;
  const QVariant v = C().SelectValue(
      QStringLiteral("SELECT COTACAO FROM TSICOT WHERE CODMOEDA = :M AND DTMOV = (SELECT MAX(DTMOV) FROM TSICOT"
                     " WHERE CODMOEDA = :M AND DTMOV <= :HOJE)"),
      {{QStringLiteral("M"), Int(codMoeda)}, {QStringLiteral("HOJE"), conv::Dia(hoje)}});
  const Decimal cot = conv::Quantia(v);
  if (cot.Zero()) throw Exception(QStringLiteral("Moeda [ %1 ] não tem cotação.").arg(codMoeda));
  moedaCotacao_ = codMoeda;
  diaCotacao_ = hoje;
  cotacao_ = cot;
  return cot;
}

// ---- kit of a deposit -------------------------------------------------------------------

qint64 TdmArmServicos::GeraKitServicos(qint64 nuNota) {
  const QVariantMap c = AbreContrato(0, nuNota);
  if (conv::Texto(c, "KITSERVICOS") == QLatin1String("N")) return 0;
  if (C().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGAMOV WHERE NUNOTA = :NUNOTA"), conv::Nota(nuNota)).toInt() == 0)
    throw Exception(QStringLiteral("Não foi gerado movimento na TGAMOV para esta nota."));
  notaOrigem_ = C().SelectValue(QStringLiteral("SELECT NUNOTAORIG FROM TGFVAR WHERE NUNOTA = :NUNOTA"
                                               " ORDER BY SEQUENCIA, NUNOTAORIG"),
                                conv::Nota(nuNota))
                    .toLongLong();
  nuRd8_ = C().SelectValue(QStringLiteral("SELECT NURD8 FROM TGFCAB WHERE NUNOTA = :NUNOTA"), conv::Nota(nuNota)).toLongLong();
  kitResponsavel_ = conv::Texto(c, "RESPKITSERV") == QLatin1String("E");
  if (conv::Texto(c, "TIPCOBKIT") != QLatin1String("V") || VincKitPorVlr) {
    VinculaKit(nuNota, 1, Decimal());
    return 0;
  }
  return GeraNotaKitServico(0, nuNota, Decimal());
}

void TdmArmServicos::VinculaKit(qint64 nuNota, int sinal, Decimal quantidade) {
  const QVariantMap c = AbreContrato(0, nuNota);
  Decimal q = quantidade;
  if (q.Zero()) {
    q = ValorKitUmidade(notaOrigem_);
    if (VincKitPorVlr && conv::Texto(c, "TIPCOBKIT") == QLatin1String("V")) q = q.Vezes(PesoNota(notaOrigem_)).Arredonda(6);
  }
  notas_geradas::Insere(C(), QStringLiteral("TGAVIN"),
                        {{QStringLiteral("NUNOTA"), Int(nuNota)},
                         {QStringLiteral("QTDVINCULO"), conv::NumDe(q)},
                         {QStringLiteral("ATUALEST"), Int(sinal)},
                         {QStringLiteral("NUMCONTRATO"), Int(conv::Inteiro(c, "NUMCONTRATO"))}});
}

Decimal TdmArmServicos::ValorKitUmidade(qint64 nuNota) {
  const QVariantMap c = AbreContrato(0, nuNota);
  const bool porValor = conv::Texto(c, "TIPCOBKIT") == QLatin1String("V");
  const QVariant r = C().SelectValue(
      QStringLiteral("SELECT RESULTADO FROM TGACLR WHERE CODCLC = :UMIDADE AND NUCLL = (SELECT MAX(NUCLL) FROM TGACLL"
                     " WHERE NUNOTA = :NUNOTA)"),
      {{QStringLiteral("UMIDADE"), Int(CodUmidade)}, {QStringLiteral("NUNOTA"), Int(nuNota)}});
  const Decimal umidade = NumeroResultado(r).value_or(Decimal());
  const QVariantMap faixa = conv::Linha(
      C(),
      QStringLiteral("SELECT VLROBTIDO, PRECO, PERCENTUAL FROM TGARDC WHERE CODTDC = :TDC AND VLROBTIDO >= :M"
                     " ORDER BY VLROBTIDO"),
      {{QStringLiteral("TDC"), Int(conv::Inteiro(c, "CODTDC"))}, {QStringLiteral("M"), conv::NumDe(umidade)}});
  const Decimal valor = ValorDe(faixa, porValor ? "PRECO" : "PERCENTUAL");
  if (faixa.isEmpty() || valor.Zero())
    throw Exception(QStringLiteral("Valor obtido [ %1 ] de umidade\r\nnão tem %2 correspondente para o Kit de Serviços.")
                        .arg(umidade.TextoRegional(2, false), porValor ? QStringLiteral("preco") : QStringLiteral("percentual")));
  if (porValor) return valor.Dividido(ValorDe(c, "UNIDCONVERSAO")).Arredonda(8);
  return PesoNota(nuNota).Percentual(valor).Arredonda(2);
}

Decimal TdmArmServicos::PesoNota(qint64 nuNota) {
  // The weighing the note ended in; a note weighed without a romaneio is
  // its own weighing's note.
  const QVariantMap p = conv::Linha(
      C(),
      QStringLiteral("SELECT PESOBRUTO, TARA, PESOLIQ FROM TGAPCA WHERE NUNOTADEST = :NUNOTA OR NUNOTA = :NUNOTA"
                     " ORDER BY CASE WHEN NUNOTADEST = :NUNOTA THEN 0 ELSE 1 END, NUPESAGEM"),
      conv::Nota(nuNota));
  return CalKitPesoBruto ? ValorDe(p, "PESOBRUTO") - ValorDe(p, "TARA") : ValorDe(p, "PESOLIQ");
}

// ---- generated notes --------------------------------------------------------------------

qint64 TdmArmServicos::ParceiroEmpresa(qint64 codEmp) {
  return C().SelectValue(QStringLiteral("SELECT CODPARC FROM TSIEMP WHERE CODEMP = :E"), {{QStringLiteral("E"), Int(codEmp)}})
      .toLongLong();
}

qint64 TdmArmServicos::ParceiroEmpresaResponsavel(const QVariantMap& contrato) {
  empNotaResp_ = 0;
  empNegocResp_ = 0;
  const qint64 resp = conv::Inteiro(contrato, "CODEMPRESP");
  if (resp != 0)
    if (const qint64 p = ParceiroEmpresa(resp)) return p;
  const QVariantMap nota = conv::Linha(C(), QStringLiteral("SELECT CODEMP, CODEMPNEGOC FROM TGFCAB WHERE NUNOTA = :NUNOTA"),
                                       conv::Nota(conv::Inteiro(contrato, "NUNOTA")));
  const qint64 p = nota.isEmpty() ? 0 : ParceiroEmpresa(conv::Inteiro(nota, "CODEMP"));
  if (p == 0)
    throw Exception(QStringLiteral("Não encontrado parceiro configurado para a empresa responsável. [ %1 ]")
                        .arg(conv::Inteiro(contrato, "NUNOTA")));
  empNotaResp_ = conv::Inteiro(nota, "CODEMP");
  empNegocResp_ = conv::Inteiro(nota, "CODEMPNEGOC");
  return p;
}

QMap<QString, db::BoundValue> TdmArmServicos::ColunasCabecalho(const QVariantMap& c, const QVariantMap& s,
                                                               const QVariantMap& top, bool entrada) {
  geracao_ = dm_.DataHoraServidor();
  const TDateTime hoje = os::DateOf(geracao_);
  const qint64 numContrato = conv::Inteiro(c, "NUMCONTRATO");
  const qint64 resp = conv::Inteiro(c, "CODEMPRESP");
  const QVariantMap notaContrato = conv::Linha(
      C(), QStringLiteral("SELECT CODEMP, CODEMPNEGOC FROM TGFCAB WHERE NUNOTA = :NUNOTA"), conv::Nota(conv::Inteiro(c, "NUNOTA")));
  const qint64 empNotaContrato = conv::Inteiro(notaContrato, "CODEMP");
  QMap<QString, db::BoundValue> n;
  // Number, company and entry date.
  if (Cobrando && !entrada) {
    n.insert(QStringLiteral("NUMNOTA"), Int(0));
    n.insert(QStringLiteral("DTENTSAI"), conv::Dia(hoje));
    n.insert(QStringLiteral("CODEMP"), Int(conv::Inteiro(c, "CODEMP")));
  } else if (entrada) {
    n.insert(QStringLiteral("NUMNOTA"), Int(conv::Inteiro(s, "NUMNOTA")));
    n.insert(QStringLiteral("DTENTSAI"), {s.value(QStringLiteral("DTENTSAI")), db::FieldType::Date});
    n.insert(QStringLiteral("CODEMP"), Int(resp != 0 ? resp : empNotaResp_ != 0 ? empNotaResp_ : empNotaContrato));
  } else {
    n.insert(QStringLiteral("NUMNOTA"), Int(0));
    n.insert(QStringLiteral("CODEMP"), Int(conv::Inteiro(c, "CODEMP")));
  }
  n.insert(QStringLiteral("DTNEG"), conv::Dia(hoje));
  n.insert(QStringLiteral("DTMOV"), conv::Dia(hoje));
  n.insert(QStringLiteral("HRMOV"), Int(HoraToInt(geracao_)));
  n.insert(QStringLiteral("NUMCONTRATO"), Int(numContrato));
  // Partner.
  qint64 parceiro = 0;
  if (Cobrando && !entrada) {
    parceiro = ParceiroEmpresa(resp != 0 ? resp : empNotaContrato);
  } else if (entrada) {
    parceiro = ParceiroEmpresa(conv::Inteiro(c, "CODEMP"));
    if (parceiro == 0)
      throw Exception(QStringLiteral("Não configurado um parceiro para a empresa do contrato: ") + QString::number(numContrato));
  } else if (kitResponsavel_) {
    parceiro = ParceiroEmpresa(resp != 0 ? resp : empNotaContrato);
  } else {
    parceiro = conv::Inteiro(c, "CODPARC");
  }
  n.insert(QStringLiteral("CODPARC"), Int(parceiro));
  const QString tipMov = conv::Texto(top, "TIPMOV");
  n.insert(QStringLiteral("CODTIPOPER"), Int(conv::Inteiro(top, "CODTIPOPER")));
  n.insert(QStringLiteral("DHTIPOPER"), conv::DataHora(top.value(QStringLiteral("DHALTER")).toDateTime()));
  n.insert(QStringLiteral("TIPMOV"), Txt(tipMov));
  if (tipMov == QLatin1String("C") && Cobrando && entrada) {
    n.insert(QStringLiteral("DTENTSAI"), conv::Dia(hoje));
    n.insert(QStringLiteral("DTNEG"), {s.value(QStringLiteral("DTENTSAI")), db::FieldType::Date});
  }
  n.insert(QStringLiteral("ORDEMCARGA"), Int(0));
  n.insert(QStringLiteral("CODVEICULO"), Int(0));
  n.insert(QStringLiteral("STATUSNOTA"), Txt(QStringLiteral("A")));
  n.insert(QStringLiteral("DTFATUR"), {QVariant(), db::FieldType::Date});
  n.insert(QStringLiteral("CODUSU"), Int(dm_.CodUsuLogado));
  n.insert(QStringLiteral("DTALTER"), conv::DataHora(geracao_));
  n.insert(QStringLiteral("VLRNOTA"), conv::Num(0));
  // NURD8 is copied from the deposit, or the greatest in use.
  qint64 nuRd8 = nuRd8_;
  if (Cobrando && nuRd8_ == 0)
    nuRd8 = C().SelectValue(QStringLiteral("SELECT MAX(NURD8) FROM TGFCAB WHERE NURD8 > 0")).toLongLong();
  n.insert(QStringLiteral("NURD8"), Int(nuRd8));
  qint64 empNegoc = conv::Inteiro(notaContrato, "CODEMPNEGOC");
  if (Cobrando && tipMov == QLatin1String("C") && resp != 0)
    empNegoc = resp;
  else if (tipMov == QLatin1String("4") && resp == 0)
    empNegoc = conv::Inteiro(c, "CODEMP");
  else if (empNegocResp_ != 0)
    empNegoc = empNegocResp_;
  n.insert(QStringLiteral("CODEMPNEGOC"), Int(empNegoc));
  return n;
}

QMap<QString, db::BoundValue> TdmArmServicos::ColunasItem(qint64 origem, qint64 nova, const QVariantMap& top,
                                                          qint64 codServ, Decimal preco, Decimal quantidade) {
  const notas_geradas::TEfeitoEstoque efeito = notas_geradas::EfeitoEstoque(conv::Texto(top, "ATUALEST"));
  Decimal qtd = quantidade, unit = preco;
  if (preco.Zero()) {
    if (origem == 0 || !quantidade.Zero()) {
      unit = ValorUnitario(nova);
    } else {
      qtd = conv::Quantia(C().SelectValue(
          QStringLiteral("SELECT QTDNEG FROM TGFITE WHERE NUNOTA = :NUNOTA AND SEQUENCIA > 0 ORDER BY SEQUENCIA"),
          conv::Nota(origem)));
      unit = ValorKitUmidade(notaOrigem_);
    }
  }
  const QVariantMap prod = conv::Linha(C(), QStringLiteral("SELECT USOPROD, CODVOL FROM TGFPRO WHERE CODPROD = :P"),
                                       {{QStringLiteral("P"), Int(codServ)}});
  const qint64 codEmp =
      C().SelectValue(QStringLiteral("SELECT CODEMP FROM TGFCAB WHERE NUNOTA = :NUNOTA"), conv::Nota(nova)).toLongLong();
  return {{QStringLiteral("SEQUENCIA"), Int(1)},
                         {QStringLiteral("CODEMP"), Int(codEmp)},
                         {QStringLiteral("CODPROD"), Int(codServ)},
                         {QStringLiteral("CODLOCALORIG"), Int(0)},
                         {QStringLiteral("CONTROLE"), Txt(QStringLiteral(" "))},
                         {QStringLiteral("USOPROD"), Txt(conv::Texto(prod, "USOPROD"))},
                         {QStringLiteral("CODVOL"), Txt(conv::Texto(prod, "CODVOL"))},
                         {QStringLiteral("QTDNEG"), conv::NumDe(qtd)},
                         {QStringLiteral("VLRUNIT"), conv::NumDe(unit)},
                         {QStringLiteral("VLRTOT"), conv::NumDe(unit.Vezes(qtd).Arredonda(2))},
                         {QStringLiteral("STATUSNOTA"), Txt(QStringLiteral("A"))},
                         {QStringLiteral("ATUALESTOQUE"), Int(efeito.Sinal)},
                         {QStringLiteral("RESERVA"), Txt(efeito.Reserva)}};
}

qint64 TdmArmServicos::CriaNotaServico(qint64 modelo, const QVariantMap& contrato, const QVariantMap& fonte,
                                       const QVariantMap& top, bool entrada, qint64 origem, qint64 codServ, Decimal preco,
                                       Decimal quantidade, std::function<void(qint64)> vinculos) {
  criaNota::TPedidoNota p;
  p.Modelo = modelo;
  p.Cabecalho = ColunasCabecalho(contrato, fonte, top, entrada);
  p.ItensDoCabecalho = [&](qint64 nova) {
    return QList<criaNota::Colunas>{ColunasItem(origem, nova, top, codServ, preco, quantidade)};
  };
  if (origem != 0)
    p.Origens = {{{QStringLiteral("SEQUENCIA"), Int(1)},
                  {QStringLiteral("NUNOTAORIG"), Int(origem)},
                  {QStringLiteral("SEQUENCIAORIG"), Int(1)}}};
  p.Vinculos = std::move(vinculos);
  p.Calcula = true;
  p.Titulos = static_cast<int>(conv::Inteiro(top, "ATUALFIN"));
  p.TitulosProvisorios = conv::Texto(top, "TIPATUALFIN") == QLatin1String("P");
  p.Confirma = true;
  return criaNota::CriaNota(dm_, p);
}

qint64 TdmArmServicos::GeraNotaKitServico(qint64 numContrato, qint64 nuNota, Decimal quantidade) {
  if (NotaModKitServ == 0) throw Exception(QStringLiteral("Parâmetro NOTAMODKITSERV deve ser preenchido."));
  if (CodUmidade == 0) throw Exception(QStringLiteral("Parâmetro CODUMIDADE deve ser preenchido."));
  if (CodKitServico == 0) throw Exception(QStringLiteral("Parâmetro CODKITSERVICO deve ser preenchido."));
  const QVariant topModelo =
      C().SelectValue(QStringLiteral("SELECT CODTIPOPER FROM TGFCAB WHERE NUNOTA = :NUNOTA"), conv::Nota(NotaModKitServ));
  if (conv::Nulo(topModelo))
    throw Exception(QStringLiteral("Não foi encontrado a nota modelo com o número único: ") + QString::number(NotaModKitServ));
  const QVariantMap top = notas_geradas::VersaoTOP(C(), topModelo.toLongLong(), true);
  if (top.isEmpty())
    throw Exception(QStringLiteral("Não foi encontrado a top de Kit de Serviço [ %1 ] ou não está ativa.").arg(topModelo.toLongLong()));
  if (C().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFPRO WHERE CODPROD = :P"), {{QStringLiteral("P"), Int(CodKitServico)}})
          .toInt() == 0)
    throw Exception(QStringLiteral("Não encontrado o serviço: ") + QString::number(CodKitServico));
  const QVariantMap c = AbreContrato(numContrato, nuNota);
  const QVariantMap s = conv::Linha(C(), QStringLiteral("SELECT NUMNOTA, DTENTSAI FROM TGFCAB WHERE NUNOTA = :NUNOTA"),
                                    conv::Nota(nuNota));
  // The weighing the deposit came from keeps its kit note, so that deleting
  // the weighing removes exactly that one.
  const qint64 nova = CriaNotaServico(NotaModKitServ, c, s, top, false, nuNota, CodKitServico, Decimal(), quantidade,
                                      [&](qint64 kit) {
                                        if (nuNota != 0)
                                          C().ExecSQL(QStringLiteral("UPDATE TGAPCA SET NUNOTAKIT = :KIT WHERE NUNOTADEST = :NUNOTA"),
                                                      {{QStringLiteral("KIT"), Int(kit)}, {QStringLiteral("NUNOTA"), Int(nuNota)}});
                                      });
  if (kitResponsavel_) GeraNotaEntradaServico(nova, Decimal(), quantidade);
  return nova;
}

qint64 TdmArmServicos::GeraNotaEntradaServico(qint64 nuNota, Decimal preco, Decimal quantidade) {
  const struct {
    qint64 valor;
    const char* chave;
  } exigidos[] = {{NotaEntKitServ, "NOTAENTKITSERV"}, {TopBaiRecSer, "TOPBAIRECSER"}, {TopBaiDespSer, "TOPBAIDESPSER"},
                  {ContaBaixaSer, "CONTABAIXASER"}, {CodServArm, "CODSERVARM"}};
  for (const auto& e : exigidos)
    if (e.valor == 0)
      throw Exception(QStringLiteral("Parâmetro %1 não está configurado.").arg(QLatin1String(e.chave)));
  const QVariantMap c = AbreContrato(0, nuNota);
  ParceiroEmpresaResponsavel(c);
  const QVariantMap s = conv::Linha(C(), QStringLiteral("SELECT NUMNOTA, DTENTSAI FROM TGFCAB WHERE NUNOTA = :NUNOTA"),
                                    conv::Nota(nuNota));
  const QVariant topModelo =
      C().SelectValue(QStringLiteral("SELECT CODTIPOPER FROM TGFCAB WHERE NUNOTA = :NUNOTA"), conv::Nota(NotaEntKitServ));
  if (conv::Nulo(topModelo))
    throw Exception(QStringLiteral("Não foi encontrado a nota modelo com o número único: ") + QString::number(NotaEntKitServ));
  const QVariantMap top = notas_geradas::VersaoTOP(C(), topModelo.toLongLong(), false);
  const qint64 nova = CriaNotaServico(NotaEntKitServ, c, s, top, true, nuNota,
                                      preco.Zero() ? CodKitServico : CodServArm, preco, quantidade, {});
  BaixaFinanceiro(nuNota, TopBaiRecSer);
  BaixaFinanceiro(nova, TopBaiDespSer);
  return nova;
}

void TdmArmServicos::BaixaFinanceiro(qint64 nuNota, qint64 codTop) {
  const QVariantMap top = notas_geradas::VersaoTOP(C(), codTop, true);
  if (top.isEmpty()) throw Exception(QStringLiteral("TOP [ %1 ] de baixa não encontrada ou não está ativa.").arg(codTop));
  const QList<QVariantMap> titulos = conv::Linhas(
      C(),
      QStringLiteral("SELECT NUFIN, VLRDESDOB, CODEMP, RECDESP, NUMNOTA FROM TGFFIN WHERE NUNOTA = :NUNOTA ORDER BY NUFIN") +
          C().GetDialect().RowLockSql(),
      conv::Nota(nuNota));
  if (titulos.isEmpty()) throw Exception(QStringLiteral("Não encontrado financeiro para nota de Kit de Serviços."));
  const TDateTime baixa = os::DateOf(geracao_);
  for (const QVariantMap& t : titulos) {
    const qint64 nuBco = dm_.PegaCodigo(QStringLiteral("TGFMBC"), QStringLiteral("NUBCO"), 0, 0);
    if (nuBco <= 0) throw Exception(QStringLiteral("Numeração estourada para Movimentação Bancária!"));
    titulos::TPedidoMovimentoBancario m;
    m.NuBco = nuBco;
    m.CodLanc = 1;
    m.CodTipOper = codTop;
    m.CodCtaBcoInt = ContaBaixaSer;
    m.VlrLanc = ValorDe(t, "VLRDESDOB");
    m.RecDesp = conv::Inteiro(t, "RECDESP");
    m.Outras = {{QStringLiteral("DTLANC"), conv::DataHora(baixa)},
                {QStringLiteral("NUMDOC"), Int(conv::Inteiro(t, "NUMNOTA"))},
                {QStringLiteral("DHTIPOPER"), conv::DataHora(top.value(QStringLiteral("DHALTER")).toDateTime())},
                {QStringLiteral("CODUSU"), Int(dm_.CodUsuLogado)},
                {QStringLiteral("DTALTER"), conv::DataHora(geracao_)}};
    titulos::InsereMovimentoBancario(dm_, m);
    C().ExecSQL(QStringLiteral("UPDATE TGFFIN SET DHBAIXA = :BAIXA, VLRBAIXA = VLRDESDOB, CODEMPBAIXA = CODEMP,"
                               " CODCTABCOINT = :CONTA, CODTIPOPERBAIXA = :TOP, DHTIPOPERBAIXA = :DHTOP, CODUSUBAIXA = :USU,"
                               " NUBCO = :NUBCO WHERE NUFIN = :NUFIN"),
                {{QStringLiteral("BAIXA"), conv::DataHora(baixa)},
                 {QStringLiteral("CONTA"), Int(ContaBaixaSer)},
                 {QStringLiteral("TOP"), Int(codTop)},
                 {QStringLiteral("DHTOP"), conv::DataHora(top.value(QStringLiteral("DHALTER")).toDateTime())},
                 {QStringLiteral("USU"), Int(dm_.CodUsuLogado)},
                 {QStringLiteral("NUBCO"), Int(nuBco)},
                 {QStringLiteral("NUFIN"), Int(conv::Inteiro(t, "NUFIN"))}});
  }
}

void RegistraDmArmServicos(TDmTSI& dm) {
  RegistroDmArm::Registra([&dm] { return new TdmArmServicos(dm, QCoreApplication::instance()); });
}
