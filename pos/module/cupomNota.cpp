// The coupon of a retail note: the checks before it, the customer on it, the
// header values written back to the note, the payments taken from the
// note's titles, the coupon's free text, the papers printed after it, the
// confirmation of the note and the recovery of a coupon left open or not
// cancelled.
#include <QDateTime>
#include <QDir>
#include <QRegularExpression>

#include "base/DmTSI.h"
#include "base/finalizacao.h"
#include "base/rotinas.h"
#include "base/servicos/ArquivosPAF.h"
#include "base/servicos/IDmCancelNota.h"
#include "base/servicos/IDmNumeracao.h"
#include "commercial/notes/ports/pontoVendaFiscal.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "platform/os/ProgramFolder.h"
#include "platform/ui/Dialogs.h"
#include "pos/module/dmEcfVexPDV.h"
#include "pos/paf/registrosMovimento.h"
#include "pos/retail/dmNotas.h"

namespace cupomNota {

db::BoundValue InteiroCupom(qint64 v) { return {QVariant(static_cast<qlonglong>(v)), db::FieldType::Integer}; }
db::BoundValue TextoCupom(const QString& v) { return {v, db::FieldType::String}; }

// The text through a picture: each "!" takes the next character (a blank
// when the text has run out), any other character is written as it is.
QString Mascara(const QString& texto, const QString& figura) {
  QString r;
  qsizetype i = 0;
  for (const QChar c : figura) {
    if (c == QLatin1Char('!')) r += i < texto.size() ? texto.at(i++) : QLatin1Char(' ');
    else r += c;
  }
  return r;
}

// Filled with blanks on the right or cut to the width.
QString Largura(const QString& texto, int largura) { return texto.leftJustified(largura, QLatin1Char(' '), true); }

struct Nota {
  bool existe = false;
  qint64 nuNota = 0, numNota = 0;
  int codEmp = 0, codVend = 0, codParc = 0, codParcRedespacho = 0, codTipVenda = 0;
  QString notaSCF, observacao, statusNota;
  num::Decimal vlrIpi, vlrNota, vlrIcms;
};

Nota LeNotaCupom(db::Connection& c, qint64 nuNota) {
  Nota n;
  db::Query q(nullptr, &c);
  q.SQL = QStringList{QStringLiteral("SELECT NUNOTA, NUMNOTA, SERIENOTA, CODEMP, CODVEND, CODPARC, NOTASCF, "
                                     "CODPARCREDESPACHO, VLRIPI, OBSERVACAO, VLRNOTA, VLRICMS, STATUSNOTA, CODTIPVENDA "
                                     "FROM TGFCAB WHERE NUNOTA = :NUNOTA")};
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  q.Open();
  if (q.Eof()) return n;
  auto f = [&](const char* nome) -> db::Field& { return q.FieldByName(QString::fromLatin1(nome)); };
  auto dec = [&](const char* nome) { return num::Decimal::De(f(nome).AsFloat()); };
  n.existe = true;
  n.nuNota = nuNota;
  n.numNota = f("NUMNOTA").AsInteger();
  n.codEmp = static_cast<int>(f("CODEMP").AsInteger());
  n.codVend = static_cast<int>(f("CODVEND").AsInteger());
  n.codParc = static_cast<int>(f("CODPARC").AsInteger());
  n.codParcRedespacho = static_cast<int>(f("CODPARCREDESPACHO").AsInteger());
  n.codTipVenda = static_cast<int>(f("CODTIPVENDA").AsInteger());
  n.notaSCF = f("NOTASCF").AsString().trimmed();
  n.observacao = f("OBSERVACAO").AsString();
  n.statusNota = f("STATUSNOTA").AsString().trimmed();
  n.vlrIpi = dec("VLRIPI").Arredonda(2);
  n.vlrNota = dec("VLRNOTA").Arredonda(2);
  n.vlrIcms = dec("VLRICMS").Arredonda(2);
  return n;
}

struct Parceiro {
  QString nomeParc, razaoSocial, tipPessoa, numEnd, complemento, cep, inscEstad, cgcCpf, matricula;
  int codParcMatriz = 0, codEnd = 0, codBai = 0, codCid = 0;
};

Parceiro LeParceiro(db::Connection& c, int codParc) {
  Parceiro p;
  const bool temMatricula = c.Catalog().ColumnExists(QStringLiteral("TGFPAR"), QStringLiteral("AD_MATRICULA"));
  db::Query q(nullptr, &c);
  q.SQL = QStringList{QStringLiteral("SELECT NOMEPARC, RAZAOSOCIAL, TIPPESSOA, CODPARCMATRIZ, CODEND, NUMEND, "
                                     "COMPLEMENTO, CODBAI, CODCID, CEP, IDENTINSCESTAD, CGC_CPF") +
                      (temMatricula ? QStringLiteral(", AD_MATRICULA") : QString()) +
                      QStringLiteral(" FROM TGFPAR WHERE CODPARC = :CODPARC")};
  q.ParamByName(QStringLiteral("CODPARC")).SetAsInteger(codParc);
  q.Open();
  if (q.Eof()) return p;
  auto s = [&](const char* nome) { return q.FieldByName(QString::fromLatin1(nome)).AsString(); };
  auto i = [&](const char* nome) { return static_cast<int>(q.FieldByName(QString::fromLatin1(nome)).AsInteger()); };
  p.nomeParc = s("NOMEPARC");
  p.razaoSocial = s("RAZAOSOCIAL");
  p.tipPessoa = s("TIPPESSOA").trimmed();
  p.codParcMatriz = i("CODPARCMATRIZ");
  p.codEnd = i("CODEND");
  p.numEnd = s("NUMEND");
  p.complemento = s("COMPLEMENTO");
  p.codBai = i("CODBAI");
  p.codCid = i("CODCID");
  p.cep = s("CEP").trimmed();
  p.inscEstad = s("IDENTINSCESTAD").trimmed();
  p.cgcCpf = s("CGC_CPF").trimmed();
  if (temMatricula) p.matricula = s("AD_MATRICULA").trimmed();
  return p;
}

QString Valor(db::Connection& c, const QString& sql, qint64 chave) {
  return c.SelectValue(sql, {{QStringLiteral("K"), InteiroCupom(chave)}}).toString();
}

// What a title pays on the coupon: its cheque value, or its split value.
num::Decimal ValorPagoTitulo(db::Query& q) {
  const num::Decimal cheque = num::Decimal::De(q.FieldByName(QStringLiteral("VLRCHEQUE")).AsFloat()).Arredonda(2);
  return cheque.Zero() ? num::Decimal::De(q.FieldByName(QStringLiteral("VLRDESDOB")).AsFloat()).Arredonda(2) : cheque;
}

int HoraCupom(const QTime& t) { return t.hour() * 10000 + t.minute() * 100 + t.second(); }

// The lines of a text (CR LF, LF or CR).
QStringList Linhas(const QString& texto) {
  if (texto.isEmpty()) return {};
  return texto.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
}

}  // namespace cupomNota

using namespace cupomNota;

TdmEcfVexPDV::JanelaFinanceiro& TdmEcfVexPDV::ExibeFinanceiro() {
  static JanelaFinanceiro janela;
  return janela;
}

// ---- opening ------------------------------------------------------------------------------

void TdmEcfVexPDV::ValidaEmpresa(int codEmp) {
  if (codEmp != CodEmp) throw Exception(QStringLiteral("Impressora fiscal não pertence a essa empresa."));
}

QString TdmEcfVexPDV::EnderecoCliente(int codEnd, const QString& numEnd, const QString& complemento) {
  db::Query q(nullptr, &dm_.dba);
  q.SQL = QStringList{QStringLiteral("SELECT TIPO, NOMEEND FROM TSIEND WHERE CODEND = :CODEND")};
  q.ParamByName(QStringLiteral("CODEND")).SetAsInteger(codEnd);
  q.Open();
  const QString texto = q.FieldByName(QStringLiteral("TIPO")).AsString().trimmed() + QLatin1Char(' ') +
                        q.FieldByName(QStringLiteral("NOMEEND")).AsString().trimmed() + QStringLiteral(", ") +
                        numEnd.trimmed() + QLatin1Char(' ') + complemento.trimmed();
  return Largura(texto, TamEndCli > 0 ? TamEndCli : 60);
}

void TdmEcfVexPDV::AbreCupomNota(qint64 nuNota, const QString& documento) {
  ValidaCaixaECF(true);
  const Nota nota = LeNotaCupom(dm_.dba, nuNota);
  if (!nota.existe) throw Exception(QStringLiteral("Nota não encontrada."));
  ValidaEmpresa(nota.codEmp);
  GravaGrandeTotal();
  const QDateTime servidor = os::ToQDateTime(dm_.DataHoraServidor());
  QDateTime dataHora = VerificaDataHoraImpressora(servidor);
  if (!dataHora.isValid()) dataHora = Driver().DataHoraImpressora();

  const Parceiro p = LeParceiro(dm_.dba, nota.codParc);
  const bool digitado = !DocumentoCliente.isEmpty() || !NomeCliente.isEmpty();
  QString doc, nome, endereco;
  if (p.cgcCpf != QLatin1String("99999999999") || digitado) {
    doc = documento;
    nome = (UsaRazaoSocial ? p.razaoSocial : p.nomeParc).left(30).trimmed();
    if (p.codEnd != 0)
      endereco = (EnderecoCliente(p.codEnd, p.numEnd, p.complemento).left(60) + QStringLiteral(" - Cep: ") +
                  Mascara(p.cep, QStringLiteral("!!.!!!-!!!")))
                     .trimmed();
    if (digitado) {
      doc = DocumentoCliente;
      nome = NomeCliente;
      endereco.clear();
    }
    if (UFEmpresa == QLatin1String("DF") && !doc.isEmpty()) doc = Mascara(doc, QStringLiteral("!!!.!!!.!!!/!!"));
  }
  Interrompido = false;
  if (!ComRetentativa([&] { Driver().AbreCupom(doc, nome, endereco); }))
    throw Exception(QStringLiteral("Cancelado a pedido do usuário."));
  MarcaCupomAberto(QStringLiteral("S"));
  GravaDadosCupom(nuNota, dataHora);
  NuNotaAtual = nuNota;
}

void TdmEcfVexPDV::GravaDadosCupom(qint64 nuNota, const QDateTime& dataHora) {
  const int reducoes = Driver().NumeroReducoes() + 1;
  const qint64 coo = Driver().NumeroCupom().trimmed().toLongLong();
  const qint64 ccf = Driver().ContadorCupomFiscal().trimmed().toLongLong();
  dm_.dba.InOwnTransaction([&] {
    dm_.dba.ExecSQL(
        QStringLiteral("UPDATE TGFCAB SET NROREDZ = :NROREDZ, NROCAIXA = :NROCAIXA, CODMAQ = :CODMAQ, DTALTER = :DTALTER, "
                       "CODUSU = :CODUSU, DTNEG = :DTNEG, DTFATUR = :DTFATUR, HRMOV = :HRMOV, NUMNOTA = :NUMNOTA, "
                       "CPFCNPJADQUIRENTE = :CPFCNPJADQUIRENTE, NOMEADQUIRENTE = :NOMEADQUIRENTE, "
                       "NUMCF = CASE WHEN :NUMCF <> 0 THEN :NUMCF ELSE NUMCF END WHERE NUNOTA = :NUNOTA"),
        {{QStringLiteral("NROREDZ"), InteiroCupom(reducoes)},
         {QStringLiteral("NROCAIXA"), InteiroCupom(NroCaixa)},
         {QStringLiteral("CODMAQ"), InteiroCupom(CodMaquina)},
         {QStringLiteral("DTALTER"), {os::ToQDateTime(dm_.DataHoraServidor()), db::FieldType::DateTime}},
         {QStringLiteral("CODUSU"), InteiroCupom(dm_.CodUsuLogado)},
         {QStringLiteral("DTNEG"), {QDateTime(dataHora.date(), QTime(0, 0)), db::FieldType::Date}},
         {QStringLiteral("DTFATUR"), {dataHora, db::FieldType::DateTime}},
         {QStringLiteral("HRMOV"), InteiroCupom(HoraCupom(dataHora.time()))},
         {QStringLiteral("NUMNOTA"), InteiroCupom(coo)},
         {QStringLiteral("CPFCNPJADQUIRENTE"), TextoCupom(DocumentoCliente)},
         {QStringLiteral("NOMEADQUIRENTE"), TextoCupom(NomeCliente)},
         {QStringLiteral("NUMCF"), InteiroCupom(ccf)},
         {QStringLiteral("NUNOTA"), InteiroCupom(nuNota)}});
  });
}

// ---- payments -----------------------------------------------------------------------------

TEcfPagamentos TdmEcfVexPDV::PagamentosNota(qint64 nuNota) {
  TEcfPagamentos pagamentos;
  if (ModoCancelamentoPreVenda) return pagamentos;
  db::Query q(nullptr, &dm_.dba);
  if (AgrupaFinCF)
    q.SQL = QStringList{QStringLiteral(
        "SELECT TIT.FISCAL, MIN(FIN.NUFIN) AS NUFIN, SUM(FIN.VLRDESDOB) AS VLRDESDOB, SUM(FIN.VLRCHEQUE) AS VLRCHEQUE, "
        "MIN(TIT.SUBTIPOVENDA) AS SUBTIPOVENDA FROM TGFFIN FIN, TGFTIT TIT, TGFCAB CAB WHERE FIN.NUNOTA = :NUNOTA "
        "AND FIN.CODTIPTIT = TIT.CODTIPTIT AND CAB.NUNOTA = :NUNOTA AND CAB.CODEMP = FIN.CODEMP AND FIN.VLRDESDOB > 0 "
        "GROUP BY TIT.FISCAL ORDER BY 3")};
  else
    q.SQL = QStringList{QStringLiteral(
        "SELECT TIT.FISCAL, FIN.NUFIN, FIN.VLRDESDOB, FIN.VLRCHEQUE, TIT.SUBTIPOVENDA FROM TGFFIN FIN, TGFTIT TIT, "
        "TGFCAB CAB WHERE FIN.NUNOTA = :NUNOTA AND FIN.CODTIPTIT = TIT.CODTIPTIT AND CAB.NUNOTA = :NUNOTA "
        "AND CAB.CODEMP = FIN.CODEMP AND FIN.VLRDESDOB > 0 ORDER BY NUFIN ASC")};
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  q.Open();
  if (q.Eof()) {
    if (TintaDisponivel) return pagamentos;
    throw Exception(QStringLiteral("Não foi encontrado financeiro para o cupom."));
  }
  struct Titulo {
    qint64 nuFin;
    QString rede, subTipo;
    num::Decimal valor;
    int tipo;
  };
  QList<Titulo> titulos;
  for (; !q.Eof(); q.Next()) {
    Titulo t;
    t.nuFin = q.FieldByName(QStringLiteral("NUFIN")).AsInteger();
    t.subTipo = q.FieldByName(QStringLiteral("SUBTIPOVENDA")).AsString().trimmed();
    t.valor = ValorPagoTitulo(q);
    t.rede = q.FieldByName(QStringLiteral("FISCAL")).AsString().trimmed().toUpper();
    if (t.rede.isEmpty())
      t.rede = Valor(dm_.dba,
                     QStringLiteral("SELECT TIT.DESCRTIPTIT FROM TGFFIN FIN, TGFTIT TIT WHERE FIN.NUFIN = :K "
                                    "AND FIN.CODTIPTIT = TIT.CODTIPTIT"),
                     t.nuFin)
                   .trimmed()
                   .toUpper();
    t.tipo = TDmTSI::TipoTEFRede(t.rede);
    titulos << t;
  }
  int sequencia = 0;
  for (const bool primeiros : {true, false})
    for (const Titulo& t : titulos) {
      if ((t.tipo == 6) != primeiros) continue;
      auto p = std::make_unique<TVexPagamento>();
      p->Sequencia = ++sequencia;
      p->NUFIN = t.nuFin;
      p->SubTipoVenda = t.subTipo;
      p->Valor = t.valor;
      p->TipoTitulo = t.rede;
      p->TipoTEF = static_cast<quint8>(t.tipo);
      if (t.tipo == 6) {
        p->Descricao = t.rede;
      } else {
        NuFinDescricao = t.nuFin;
        p->Descricao = DescricaoPagamentoTEF(t.tipo, t.rede);
      }
      pagamentos.Adiciona(std::move(p));
    }
  return pagamentos;
}

// ---- closing ------------------------------------------------------------------------------

void TdmEcfVexPDV::FechaCupomNota(qint64 nuNota, bool desconto, bool porValor, num::Decimal valor) {
  // A closing that went back to the items earlier starts afresh.
  VoltarNosItens = false;
  NuNotaAtual = nuNota;
  TextoOperador = QString::number(dm_.CodUsuLogado) + dm_.NomeUsuLogado;
  TEcfPagamentos pagamentos = PagamentosNota(nuNota);
  if (ModoCancelamentoPreVenda) {
    CancelaUltimoCupom();
    return;
  }
  const QStringList textos = TextosCupom();
  fecharCupom(false, pagamentos, desconto, porValor, valor, textos, os::ToQDateTime(dm_.DataHoraServidor()),
              TextoOperador);
  if (VoltarNosItens) return;
  GravaGrandeTotal();
  if (pagamentos.Quantidade() > 0) {
    if (EmiteVendaPrazo()) ImprimeComprovanteVendaPrazo(nuNota, pagamentos);
    else if (VendaConvenio) ImprimeAutorizacaoDesconto(nuNota, pagamentos);
  }
  ImprimeCheques(nuNota);
  UltimaDescricaoTEF.clear();
  RegistroDmPAF::Instancia().AtualizaContadores(TdmPAF::tCAB | TdmPAF::tITE | TdmPAF::tEST);
}

// The coupon's adjustment from the header: its discounts less its
// accessory values (insurance, highlighted expenses, interest); above zero
// a discount, below zero a surcharge.
num::Decimal TdmEcfVexPDV::AjusteCabecalho(qint64 nuNota) {
  db::Query q(nullptr, &dm_.dba);
  q.SQL = QStringList{QStringLiteral("SELECT VLRDESCTOT, VLRDESCSERV, VLRSEG, VLRDESTAQUE, VLRJURO FROM TGFCAB WHERE NUNOTA = :NUNOTA")};
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  q.Open();
  if (q.Eof()) return {};
  auto v = [&](const char* c) { return num::Decimal::De(q.FieldByName(QLatin1String(c)).AsFloat()).Arredonda(2); };
  return v("VLRDESCTOT") + v("VLRDESCSERV") - v("VLRSEG") - v("VLRDESTAQUE") - v("VLRJURO");
}

// The sum of what the coupon will be paid with: each title's cheque value,
// or its split value (as the payments are built from them).
num::Decimal TdmEcfVexPDV::TotalTitulosCupom(qint64 nuNota, bool& temTitulos) {
  db::Query q(nullptr, &dm_.dba);
  q.SQL = QStringList{QStringLiteral("SELECT FIN.VLRDESDOB, FIN.VLRCHEQUE FROM TGFFIN FIN, TGFCAB CAB WHERE FIN.NUNOTA = :NUNOTA "
                                     "AND CAB.NUNOTA = :NUNOTA AND CAB.CODEMP = FIN.CODEMP AND FIN.VLRDESDOB > 0")};
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  q.Open();
  num::Decimal total;
  temTitulos = !q.Eof();
  for (; !q.Eof(); q.Next()) total += ValorPagoTitulo(q);
  return total;
}

void TdmEcfVexPDV::ImprimeCupomNota(qint64 nuNota) {
  // The items first, and what the printer will make of them: each line is
  // quantity times price cut or rounded to cents as the printer does, less
  // the item's discount. With the header's adjustment that must be what the
  // titles pay, or the coupon is not begun.
  db::Query q(nullptr, &dm_.dba);
  q.SQL = QStringList{QStringLiteral(
      "SELECT ITE.CODPROD, PRO.DESCRPROD, ITE.CODVOL, ITE.QTDNEG, ITE.VLRUNIT, ITE.VLRDESC, ITE.ALIQICMS, "
      "ITE.ALIQICMSRED, ITE.CODTRIB, ITE.USOPROD, ITE.ALIQISS, ITE.CODTRIBISS "
      "FROM TGFITE ITE JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD WHERE ITE.NUNOTA = :NUNOTA ORDER BY ITE.SEQUENCIA")};
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  q.Open();
  QList<TEcfItem> itens;
  num::Decimal totalItens;
  for (; !q.Eof(); q.Next()) {
    TEcfItem item;
    item.Codigo = q.FieldByName(QStringLiteral("CODPROD")).AsString();
    item.Descricao = q.FieldByName(QStringLiteral("DESCRPROD")).AsString().trimmed();
    item.Unidade = q.FieldByName(QStringLiteral("CODVOL")).AsString().trimmed();
    item.Quantidade = num::Decimal::De(q.FieldByName(QStringLiteral("QTDNEG")).AsFloat()).Arredonda(3);
    // A price with a third place goes to the printer with it.
    const num::Decimal preco = num::Decimal::De(q.FieldByName(QStringLiteral("VLRUNIT")).AsFloat()).Arredonda(3);
    item.PrecoTresDecimais = preco != preco.Arredonda(2) ? 1 : 0;
    item.ValorUnitario = preco;
    item.ValorAjuste = num::Decimal::De(q.FieldByName(QStringLiteral("VLRDESC")).AsFloat()).Arredonda(2);
    // The line is taxed as the fiscal files will report it: a service
    // (USOPROD "S") under the printer's ISS totalisers by its ISS rate, a
    // product under the ICMS ones.
    const num::Decimal aliquota = num::Decimal::De(q.FieldByName(QStringLiteral("ALIQICMS")).AsFloat()).Arredonda(2);
    const num::Decimal reduzida = num::Decimal::De(q.FieldByName(QStringLiteral("ALIQICMSRED")).AsFloat()).Arredonda(2);
    const num::Decimal aliquotaIss = num::Decimal::De(q.FieldByName(QStringLiteral("ALIQISS")).AsFloat()).Arredonda(2);
    item.ServicoISS = q.FieldByName(QStringLiteral("USOPROD")).AsString().trimmed() == QLatin1String("S");
    const paf::TTributacaoProduto tributacao =
        item.ServicoISS
            ? paf::TributacaoServico(aliquotaIss, static_cast<int>(q.FieldByName(QStringLiteral("CODTRIBISS")).AsInteger()))
            : paf::TributacaoProduto(aliquota, reduzida, static_cast<int>(q.FieldByName(QStringLiteral("CODTRIB")).AsInteger()));
    switch (tributacao) {
      case paf::TTributacaoProduto::Tributado:
        item.TipoTributacao = 0;
        item.Aliquota = item.ServicoISS ? aliquotaIss : paf::AliquotaTributada(aliquota, reduzida);
        break;
      case paf::TTributacaoProduto::Isento: item.TipoTributacao = 1; break;
      case paf::TTributacaoProduto::Substituicao: item.TipoTributacao = 2; break;
      case paf::TTributacaoProduto::NaoTributado: item.TipoTributacao = 3; break;
    }
    const num::Decimal bruto = item.Quantidade * item.ValorUnitario.Arredonda(item.PrecoTresDecimais == 1 ? 3 : 2);
    totalItens += (Trunca ? bruto.Trunca(2) : bruto.Arredonda(2)) - item.ValorAjuste;
    itens << item;
  }
  q.Close();
  const num::Decimal ajuste = ModoCancelamentoPreVenda ? num::Decimal() : AjusteCabecalho(nuNota);
  bool temTitulos = false;
  const num::Decimal titulos = TotalTitulosCupom(nuNota, temTitulos);
  if (temTitulos && !ModoCancelamentoPreVenda && totalItens - ajuste != titulos)
    throw Exception(QStringLiteral("O total do cupom (%1) difere do financeiro da nota (%2).")
                        .arg((totalItens - ajuste).TextoRegional(2), titulos.TextoRegional(2)));

  InformaConsumidor();
  AbreCupomNota(nuNota, DocumentoCliente);
  for (TEcfItem& item : itens) {
    VendeItem(item);
    if (Interrompido) throw EAbort();
  }
  FechaCupomNota(nuNota, ajuste >= num::Decimal(), true, ajuste.Abs());
}

// ---- texts --------------------------------------------------------------------------------

QStringList TdmEcfVexPDV::TextosCupom() {
  const Nota nota = LeNotaCupom(dm_.dba, NuNotaAtual);
  const Parceiro p = LeParceiro(dm_.dba, nota.codParc);
  QStringList linhas;
  QString md5;
  if (CertificacaoPAF) {
    md5 = MD5Arquivo(servicos::ArquivoListaMD5PAF()).toUpper();
  } else if (db::Query* app = queTGFPAF()) {
    md5 = app->FieldByName(QStringLiteral("MD5TXT")).AsString().trimmed();
  }
  QString linhaMd5 = QStringLiteral("MD-5: ") + md5;
  if (UFEmpresa == QLatin1String("DF")) linhaMd5 += QStringLiteral("\"NL\"");
  linhas << linhaMd5;

  bool ehNumero = false;
  const qint64 preVenda = nota.notaSCF.toLongLong(&ehNumero);
  if (ehNumero) linhas << QStringLiteral("PV") + IntToStrZero(preVenda, 10);
  else if (ModoCancelamentoPreVenda) linhas << QStringLiteral("PV") + IntToStrZero(NuNotaAtual, 10);
  else if (const qint64 dav = NumeroDAV(); dav != 0) linhas << QStringLiteral("DAV") + IntToStrZero(dav, 10);
  const QString programa = ProgramaEstadual();
  if (!programa.isEmpty()) linhas << Linhas(programa);

  auto bit = [&](int b) { return (CodObsCupom & b) != 0; };
  auto adiciona = [&](const QString& linha) {
    if (!linha.trimmed().isEmpty()) linhas << linha;
  };
  const QString nomeCliente = !NomeCliente.isEmpty() ? NomeCliente : (UsaRazaoSocial ? p.razaoSocial : p.nomeParc);
  const bool fisica = p.tipPessoa == QLatin1String("F");
  const bool comMatriz = p.codParcMatriz != 0 && p.codParcMatriz != nota.codParc;
  QString l;
  if (bit(1)) l += QStringLiteral("Nro Nota: ") + QString::number(nota.numNota) + QStringLiteral("  ");
  if (bit(2))
    l += QStringLiteral("Vendedor: ") +
         Valor(dm_.dba, QStringLiteral("SELECT APELIDO FROM TGFVEN WHERE CODVEND = :K"), nota.codVend).trimmed();
  adiciona(l);
  if (bit(4)) adiciona(QStringLiteral("Parceiro: ") + nomeCliente.trimmed());
  l.clear();
  if (bit(8) && !p.cgcCpf.isEmpty())
    l += fisica ? QStringLiteral("CPF: ") + Mascara(p.cgcCpf, QStringLiteral("!!!.!!!.!!!-!!      "))
                : QStringLiteral("CNPJ: ") + Mascara(p.cgcCpf, QStringLiteral("!!.!!!.!!!/!!!!-!!  "));
  if (bit(16) && fisica && comMatriz && !p.matricula.isEmpty()) l += QStringLiteral("Matrícula: ") + p.matricula;
  adiciona(l);
  if (bit(32) && !fisica && !p.inscEstad.isEmpty()) adiciona(QStringLiteral("Insc: ") + p.inscEstad);
  if (bit(64) && p.codEnd != 0)
    adiciona(EnderecoCliente(p.codEnd, p.numEnd, p.complemento).left(32) + QStringLiteral(" Cep: ") +
             Mascara(p.cep, QStringLiteral("!!.!!!-!!!")));
  l.clear();
  if (bit(128) && p.codBai != 0)
    l += Largura(Valor(dm_.dba, QStringLiteral("SELECT NOMEBAI FROM TSIBAI WHERE CODBAI = :K"), p.codBai).trimmed(), 20);
  if (bit(256)) {
    const QString cidade =
        p.codCid == 0 ? QString(LarguraCidade, QLatin1Char(' '))
                      : Largura(Valor(dm_.dba, QStringLiteral("SELECT NOMECID FROM TSICID WHERE CODCID = :K"), p.codCid).trimmed(),
                                LarguraCidade);
    QString uf = Valor(dm_.dba,
                       QStringLiteral("SELECT UFS.UF FROM TSICID CID JOIN TSIUFS UFS ON UFS.CODUF = CID.UF WHERE CID.CODCID = :K"),
                       p.codCid)
                     .trimmed();
    if (uf.isEmpty()) uf = QStringLiteral("  ");
    l += QStringLiteral(" - ") + cidade + QStringLiteral(" - ") + uf;
  }
  adiciona(l);
  const QString sqlRazao = QStringLiteral("SELECT RAZAOSOCIAL FROM TGFPAR WHERE CODPARC = :K");
  if (bit(512) && fisica && comMatriz)
    adiciona(QStringLiteral("Convênio: ") + Valor(dm_.dba, sqlRazao, p.codParcMatriz).trimmed());
  if (bit(1024)) adiciona(QStringLiteral("Titular : ") + Valor(dm_.dba, sqlRazao, p.codParcMatriz).trimmed());
  if (bit(2048)) adiciona(QStringLiteral("Cooperado : ") + Valor(dm_.dba, sqlRazao, nota.codParcRedespacho).trimmed());
  if (bit(4096) && nota.vlrIpi > num::Decimal())
    adiciona(QStringLiteral("*** TOTAL DE IPI: ") + nota.vlrIpi.TextoRegional(2) + QStringLiteral(" ***"));
  if (bit(8192)) linhas << Linhas(nota.observacao);
  if (bit(16384)) {
    const QString mensagem = dm_.ParamTexto(QStringLiteral("MENSPADRAOCUPOM"));
    for (qsizetype i = 0; i < mensagem.size() && linhas.size() < 8; i += 48) linhas << mensagem.mid(i, 48);
  }
  return linhas;
}

qint64 TdmEcfVexPDV::NumeroDAV() {
  db::Query q(nullptr, &dm_.dba);
  q.SQL = QStringList{QStringLiteral("SELECT NUNOTA, NUMNOTA FROM TGFCAB WHERE NUNOTA = ( SELECT MAX(NUNOTAORIG) FROM TGFVAR "
                                     "WHERE NUNOTA = :NUNOTA AND NUNOTAORIG <> NUNOTA )")};
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(NuNotaAtual);
  q.Open();
  if (q.Eof()) return 0;
  const qint64 numNota = q.FieldByName(QStringLiteral("NUMNOTA")).AsInteger();
  const qint64 origem = q.FieldByName(QStringLiteral("NUNOTA")).AsInteger();
  q.Close();
  if (numNota == 0) return 0;
  const qint64 coo = Driver().NumeroCupom().trimmed().toLongLong();
  if (coo != 0)
    dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFCAB SET NUMCF = :NUMCF WHERE NUNOTA = :NUNOTA"),
                    {{QStringLiteral("NUMCF"), InteiroCupom(coo)}, {QStringLiteral("NUNOTA"), InteiroCupom(origem)}});
  return numNota;
}

QString TdmEcfVexPDV::ProgramaEstadual() {
  const Nota nota = LeNotaCupom(dm_.dba, NuNotaAtual);
  const QDate hoje = os::ToQDate(dm_.DataServidor());
  auto empresa = [&](const char* coluna) {
    return dm_.dba
        .SelectValue(QStringLiteral("SELECT %1 FROM TSIEMP WHERE CODEMP = :K").arg(QLatin1String(coluna)),
                     {{QStringLiteral("K"), InteiroCupom(CodEmp)}})
        .toString()
        .trimmed();
  };
  if (UFEmpresa == QLatin1String("MG")) {
    // The value in cents, from the decimal amount: 10.29 is 1029.
    const qint64 centavos = ModoCancelamentoPreVenda ? 0 : nota.vlrNota.Trunca(2).EmUnidades(2);
    return QStringLiteral("MINAS LEGAL: ") + empresa("CGC") + QLatin1Char(' ') + hoje.toString(QStringLiteral("ddMMyyyy")) +
           QLatin1Char(' ') + QString::number(centavos);
  }
  if (UFEmpresa == QLatin1String("RJ"))
    return QStringLiteral("CUPOM MANIA, CONCORRA A PRÊMIOS\r\nENVIE SMS P/ 6789: ") + empresa("INSCESTAD").left(8) +
           hoje.toString(QStringLiteral("ddMMyy")) + QString::number(nota.numNota) + IntToStrZero(NroCaixa, 3);
  if (UFEmpresa == QLatin1String("DF")) {
    QString texto;
    if (ConcessaoCredDF)
      texto = QStringLiteral("ESTABELECIMENTO INCLUÍDO NO PROGRAMA DE\r\nCONCESSÃO DE CRÉDITO LEI nº 4.159/08\r\n");
    return texto + QChar(27) + QStringLiteral("E") + QStringLiteral("NOTA LEGAL: ") + QChar(27) + QStringLiteral("F") +
           QStringLiteral("ICMS = ") + nota.vlrIcms.TextoRegional(2);
  }
  return {};
}

// ---- after-papers -------------------------------------------------------------------------

bool TdmEcfVexPDV::EmiteVendaPrazo() {
  const Nota nota = LeNotaCupom(dm_.dba, NuNotaAtual);
  for (const QString& tipo : TipNegEmitComp.split(QLatin1Char(','), Qt::SkipEmptyParts))
    if (tipo.trimmed() == QString::number(nota.codTipVenda)) return true;
  return false;
}

void TdmEcfVexPDV::ImprimeComprovanteVendaPrazo(qint64 nuNota, TEcfPagamentos& pagamentos) {
  const Nota nota = LeNotaCupom(dm_.dba, nuNota);
  const Parceiro p = LeParceiro(dm_.dba, nota.codParc);
  const bool fisica = p.tipPessoa == QLatin1String("F");
  for (int i = 0; i < pagamentos.Quantidade(); ++i) {
    const auto* pag = dynamic_cast<const TVexPagamento*>(&pagamentos.Pagamento(i));
    const QDate vencimento =
        pag ? dm_.dba.SelectValue(QStringLiteral("SELECT DTVENC FROM TGFFIN WHERE NUFIN = :K"), {{QStringLiteral("K"), InteiroCupom(pag->NUFIN)}})
                  .toDate()
            : QDate();
    const QStringList linhas{
        QString(),
        QString(),
        QString(13, QLatin1Char(' ')) + QStringLiteral("VENDA A PRAZO"),
        QString(9, QLatin1Char(' ')) + QStringLiteral("COMPROVANTE DE COMPRAS"),
        QString(40, QLatin1Char('-')),
        Largura(QStringLiteral("Cupom:"), 34) + IntToStrZero(nota.numNota, 6),
        Largura(QStringLiteral("Valor:"), 30) + nota.vlrNota.TextoRegional(2).rightJustified(10, QLatin1Char(' ')),
        Largura(QStringLiteral("CPF/CNPJ:"), 22) +
            Mascara(p.cgcCpf, fisica ? QStringLiteral("!!!.!!!.!!!-!!    ") : QStringLiteral("!!.!!!.!!!/!!!!-!!")),
        Largura(QStringLiteral("Vencimento:"), 30) + vencimento.toString(QStringLiteral("dd/MM/yyyy")),
        QString(),
        QStringLiteral("RECONHEÇO E PAGAREI A DÍVIDA AQUI"),
        QStringLiteral("APRESENTADA."),
        QString(),
        QString(),
        QString(40, QLatin1Char('-')),
        UsaRazaoSocial ? p.razaoSocial : p.nomeParc,
        QString(),
        QString(),
        QStringLiteral("NÃO É DOCUMENTO FISCAL")};
    ImprimeRelatorioGerencial(linhas);
  }
}

void TdmEcfVexPDV::ImprimeAutorizacaoDesconto(qint64 nuNota, TEcfPagamentos& pagamentos) {
  db::Query q(nullptr, &dm_.dba);
  q.SQL = QStringList{QStringLiteral(
      "SELECT CAB.CODPARC, PAR.CODRUDUDO, PAR.NOMEPARC, CAB.CODMAQ, CAB.NUMNOTA FROM TGFCAB CAB JOIN TGFPAR PAR "
      "ON PAR.CODPARC = CAB.CODPARC JOIN TGFTPV TPV ON TPV.CODTIPVENDA = CAB.CODTIPVENDA AND TPV.DHALTER = CAB.DHTIPVENDA "
      "WHERE CAB.NUNOTA = :NUNOTA AND TPV.SUBTIPOVENDA = 2")};
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  try {
    q.Open();
  } catch (const std::exception&) {
    return;
  }
  if (q.Eof()) return;
  QString empresa = QStringLiteral("NÃO CADASTRADA");
  try {
    const QString razao =
        dm_.dba
            .SelectValue(QStringLiteral("SELECT EMP.RAZAOSOCIAL FROM TGFPAR PAR, TSIEMP EMP WHERE PAR.CODPARC = :K "
                                        "AND PAR.AD_CONVEN IS NOT NULL AND EMP.CODEMP = PAR.AD_CONVEN"),
                         {{QStringLiteral("K"), InteiroCupom(q.FieldByName(QStringLiteral("CODPARC")).AsInteger())}})
            .toString();
    if (!razao.isEmpty()) empresa = razao;
  } catch (const std::exception&) {
  }
  const QString branco = QStringLiteral(" ");
  QStringList linhas{branco, branco, QStringLiteral("    AUTORIZO O DÉBITO EM FOLHA DE PAGAMENTO     "), branco, branco, branco,
                     QStringLiteral("ASSINATURA..:___________________________________"), branco, branco, branco,
                     QStringLiteral("NOME LEGÍVEL:___________________________________"), branco, branco, branco};
  linhas << QStringLiteral("CÓDIGO: ") + q.FieldByName(QStringLiteral("CODPARC")).AsString() + QStringLiteral("  NÚM.CARTÃO: ") +
                q.FieldByName(QStringLiteral("CODRUDUDO")).AsString()
         << QStringLiteral("FUNCIONÁRIO: ") + q.FieldByName(QStringLiteral("NOMEPARC")).AsString()
         << QStringLiteral("EMPRESA CONV.: ") + empresa << branco
         << QStringLiteral("MÁQUINA: ") + q.FieldByName(QStringLiteral("CODMAQ")).AsString() + QStringLiteral("  CUPOM: ") +
                q.FieldByName(QStringLiteral("NUMNOTA")).AsString()
         << QStringLiteral("DATA/HORA: ") +
                os::ToQDateTime(dm_.DataHoraServidor()).toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"))
         << QStringLiteral("OPERADOR.: ") + dm_.NomeUsuLogado;
  for (int i = 0; i < pagamentos.Quantidade(); ++i) ImprimeRelatorioGerencial(linhas);
}

void TdmEcfVexPDV::ImprimeCheques(qint64 nuNota) {
  if (CodTipTitChq == 0) return;
  db::Query q(nullptr, &dm_.dba);
  q.SQL = QStringList{QStringLiteral(
      "SELECT FIN.DTVENC, FIN.DESDOBRAMENTO, FIN.CODBCO, EMP.RAZAOSOCIAL, CID.NOMECID, FIN.VLRDESDOB FROM TGFFIN FIN "
      "JOIN TSIEMP EMP ON EMP.CODEMP = FIN.CODEMP LEFT JOIN TSICID CID ON CID.CODCID = EMP.CODCID "
      "WHERE FIN.NUNOTA = :NUNOTA AND FIN.CODTIPTIT = :CODTIPTIT ORDER BY FIN.DESDOBRAMENTO")};
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  q.ParamByName(QStringLiteral("CODTIPTIT")).SetAsInteger(CodTipTitChq);
  q.Open();
  if (q.Eof()) return;
  q.Last();
  const QString ultimo = q.FieldByName(QStringLiteral("DESDOBRAMENTO")).AsString().trimmed();
  for (q.First(); !q.Eof(); q.Next()) {
    LiberaEntrada();
    if (ui::MessageDlg(QStringLiteral("Posicione o cheque %1 de %2 na impressora.")
                           .arg(q.FieldByName(QStringLiteral("DESDOBRAMENTO")).AsString().trimmed(), ultimo),
                       ui::MsgDlgType::Information, ui::mbOKCancel) != ui::mrOk) {
      ui::MessageDlg(QStringLiteral("Cancelado a pedido do usuário."), ui::MsgDlgType::Warning, ui::mbOK);
      return;
    }
    Driver().ImprimeCheque(q.FieldByName(QStringLiteral("CODBCO")).AsString(), q.FieldByName(QStringLiteral("RAZAOSOCIAL")).AsString(),
                           q.FieldByName(QStringLiteral("NOMECID")).AsString(), QString(), os::ToQDate(dm_.DataHoraServidor()),
                           num::Decimal::De(q.FieldByName(QStringLiteral("VLRDESDOB")).AsFloat()).Arredonda(2));
  }
}

// ---- confirmation and recovery ----------------------------------------------------------------

void TdmEcfVexPDV::ConfirmaCupom() {
  // A coupon the printer did not close (the operator gave up on it) does
  // not confirm its note: the coupon is cancelled afterwards.
  if (NuNotaAtual <= 0 || Interrompido) return;
  const QVariant existe = dm_.dba.SelectValue(QStringLiteral("SELECT NUNOTA FROM TGFCAB WHERE NUNOTA = :K"),
                                              {{QStringLiteral("K"), InteiroCupom(NuNotaAtual)}});
  if (!existe.isValid()) return;
  dm_.dba.InOwnTransaction([&] { RegistroDmPAF::Instancia().GravaMD5Nota(NuNotaAtual); });
  // The coupon's note was checked when it was written: the engine's checks
  // before confirming are off for this call only.
  TdmNumeracao& motor = RegistroDmNumeracao::Instancia();
  struct Religa {
    TdmNumeracao& m;
    ~Religa() { m.VerificaAntes = true; }
  } religa{motor};
  motor.VerificaAntes = false;
  motor.ConfirmaNota(NuNotaAtual);
}

qint64 TdmEcfVexPDV::NotaDoCupomAtual() {
  qint64 coo = 0;
  try {
    coo = Driver().NumeroCupom().trimmed().toLongLong();
  } catch (const std::exception&) {
    return -1;
  }
  // The coupon's number against NUMNOTA, or, for a negative number,
  // against NUMCF; today and yesterday, so that a coupon left open across
  // midnight is still found.
  const QDate hoje = os::ToQDate(dm_.DataServidor());
  const QVariant nota = dm_.dba.SelectValue(
      QStringLiteral("SELECT MAX(CAB.NUNOTA) FROM TGFCAB CAB WHERE ((:NUMNOTA >= 0 AND CAB.NUMNOTA = :NUMNOTA) OR "
                     "(:NUMNOTA < 0 AND CAB.NUMCF = :ABSNUMNOTA)) AND CAB.CODEMP = :CODEMP AND CAB.CODMAQ = :CODMAQ "
                     "AND CAB.DTNEG >= :ONTEM AND CAB.DTNEG <= :HOJE AND CAB.TIPMOV = 'V' AND (CAB.SERIENOTA = 'CF' OR "
                     "EXISTS (SELECT 1 FROM TGFTOP TOP WHERE TOP.CODTIPOPER = CAB.CODTIPOPER AND TOP.DHALTER = "
                     "CAB.DHTIPOPER AND TOP.CUPOMFISCAL = 'S'))"),
      {{QStringLiteral("NUMNOTA"), InteiroCupom(coo)},
       {QStringLiteral("ABSNUMNOTA"), InteiroCupom(coo < 0 ? -coo : coo)},
       {QStringLiteral("CODEMP"), InteiroCupom(CodEmp)},
       {QStringLiteral("CODMAQ"), InteiroCupom(CodMaquina)},
       {QStringLiteral("ONTEM"), {QDateTime(hoje.addDays(-1), QTime(0, 0)), db::FieldType::Date}},
       {QStringLiteral("HOJE"), {QDateTime(hoje, QTime(0, 0)), db::FieldType::Date}}});
  if (!nota.isValid() || nota.isNull()) return -1;
  return nota.toLongLong();
}

void TdmEcfVexPDV::CancelaUltimoCupom() {
  NuNotaAtual = NotaDoCupomAtual();
  if (NuNotaAtual == -1) throw Exception(QStringLiteral("Só é permitido cancelar o último cupom fiscal."));
  const qint64 nota = NuNotaAtual;
  // The coupon on the printer first, then its note through the note
  // cancellation: one flow, so that the closed coupon left behind is
  // cancelled instead of refused at every start.
  CancelaCupom();
  if (Interrompido) throw Exception(QStringLiteral("O cupom fiscal não foi cancelado na impressora."));
  TdmCancelNota& cancela = RegistroDmCancelNota::Instancia();
  cancela.DefineMotivo(QStringLiteral("CANCELAMENTO DO ÚLTIMO CUPOM FISCAL"));
  try {
    cancela.CancelaNota(nota, false);
  } catch (...) {
    cancela.DefineMotivo(QString());
    throw;
  }
  cancela.DefineMotivo(QString());
  GravaGrandeTotal();
}

void TdmEcfVexPDV::CancelaCupomAbertoBD() {
  if (VoltarNosItens) return;
  if (!CupomAberto()) return;
  LiberaEntrada();
  ui::MessageDlg(QStringLiteral("Foi iniciada a impressão de um cupom e não foi concluída.\r\n"
                                "Este cupom será fechado e cancelado em sequência."),
                 ui::MsgDlgType::Warning, ui::mbOK);
  NuNotaAtual = NotaDoCupomAtual();
  if (NuNotaAtual == -1) {
    FechaCancelaCupomSemNota();
    return;
  }
  TdmNotas::Instancia().AutorizaCancelamento(1);
  const qint64 nota = NuNotaAtual;
  CancelaCupom();
  TdmCancelNota& cancela = RegistroDmCancelNota::Instancia();
  cancela.DefineMotivo(QStringLiteral("CUPOM FISCAL NÃO CONCLUÍDO"));
  try {
    cancela.CancelaNota(nota, false);
  } catch (...) {
    cancela.DefineMotivo(QString());
    throw;
  }
  cancela.DefineMotivo(QString());
  MarcaCupomAberto(QStringLiteral("S"));
  GravaGrandeTotal();
}

void TdmEcfVexPDV::FechaCancelaCupomSemNota() {
  try {
    if (CupomAberto()) {
      if (Driver().FlagFiscal(1)) TerminaFechamentoCupom(TextosCupom());
      else CancelaCupomPreVenda();
      GravaGrandeTotal();
    }
  } catch (...) {
    VerificaCupomNaoCancelado();
    throw;
  }
}

void TdmEcfVexPDV::CancelaCupomPreVenda() {
  if (Driver().Mfd && !ModoCancelamentoPreVenda) {
    CancelaCupom();
    return;
  }
  if (SubTotal().Zero()) {
    TEcfItem item;
    item.Codigo = QStringLiteral("1");
    item.Descricao = QStringLiteral("Cancelamento pre-venda");
    item.Unidade = QStringLiteral("UN");
    item.Quantidade = num::Decimal::Inteiro(1);
    item.ValorUnitario = *num::Decimal::DeTexto(QStringLiteral("0.01"));
    item.TipoTributacao = 1;
    VendeItem(item);
  }
  FechaCupomResumido(QStringLiteral("Dinheiro"), TextosCupom().join(QStringLiteral("\r\n")));
  TDocumentoEcf d;
  d.Tipo = QStringLiteral("MP");
  d.CCF = Driver().ContadorCupomFiscal().trimmed().toInt();
  d.COO = Driver().NumeroCupom().trimmed().toInt();
  d.CRZ = Driver().NumeroReducoes() + 1;
  d.Nota = -1;
  d.FormaPagamento = QStringLiteral("Dinheiro");
  d.ValorPago = *num::Decimal::DeTexto(QStringLiteral("0.01"));
  RegistraDocumento(d);
  CancelaCupom();
}

void TdmEcfVexPDV::VerificaUltimoCupom() {
  NuNotaAtual = NotaDoCupomAtual();
  if (NuNotaAtual == -1) return;
  const Nota nota = LeNotaCupom(dm_.dba, NuNotaAtual);
  if (!nota.existe || nota.statusNota == QLatin1String("L") || CupomAberto()) return;
  ui::MessageDlg(QStringLiteral("O último cupom fiscal foi fechado mas não foi cancelado.\r\nEle será cancelado agora."),
                 ui::MsgDlgType::Warning, ui::mbOK);
  try {
    CancelaUltimoCupom();
  } catch (const EAbort&) {
  } catch (const Exception& e) {
    // Reported; the start of the day goes on.
    ui::MessageDlg(e.Message(), ui::MsgDlgType::Error, ui::mbOK);
  }
}

void TdmEcfVexPDV::VerificaCupomNaoCancelado() {
  const Nota nota = LeNotaCupom(dm_.dba, NuNotaAtual);
  bool aberto = false;
  try {
    aberto = Driver().CupomAberto();
  } catch (const std::exception&) {
  }
  if (!nota.existe || nota.statusNota == QLatin1String("L") || aberto) return;
  ui::MessageDlg(QStringLiteral("Cupom fiscal foi fechado mas não foi cancelado.\r\n"
                                "O sistema será fechado para cancelar durante a abertura."),
                 ui::MsgDlgType::Warning, ui::mbOK);
  throw TFinalizationException(QStringLiteral("Cupom fiscal foi fechado mas não foi cancelado."));
}
