// The header's parameter reading and the set-ups that follow the settings.
#include <QLabel>
#include <QAction>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/forms/DBInsp.h"
#include "base/conversoes.h"
#include "base/frmParametros.h"
#include "base/listas.h"
#include "base/servicos/IFrmCompFinan.h"
#include "base/servicos/IFrmNotaFinanceiro.h"
#include "pricing/dmMargem.h"
#include "platform/db/Catalogue.h"
#include "commercial/noteheader/frmResumo.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"

void TfrmResumo::CarregaParametrosCab(const QDate& hoje) {
  // The keys read with the creation's own settings (LeParamResumo) come
  // first in the list; the loader's other keys follow, each read once.
  for (const QString& c : Param().Chaves)
    if (!ChavesParametros.contains(c)) ChavesParametros << c;
  TDmTSI* dm = Dm();
  if (!dm) return;
  const QChar l = Letra();
  const TLetraResumo& fam = Familias();
  TParamCarga& p = ParamCarga;
  // A logical key that is on unless "N"; one read without being listed.
  auto naoN = [this](const char* chave) {
    const QString c = QLatin1String(chave);
    if (!ChavesParametros.contains(c)) ChavesParametros << c;
    return Dm()->ParamLogico(c) != QLatin1String("N");
  };
  auto semLista = [dm](const char* chave) { return dm->ParamLogico(QLatin1String(chave)) == QLatin1String("S"); };
  auto logico = [this](const char* chave) { return LeParamLogico(QLatin1String(chave)); };
  auto inteiro = [this](const char* chave) { return LeParamInteiro(QLatin1String(chave)); };
  auto texto = [this](const char* chave) { return LeParamTexto(QLatin1String(chave)); };

  p.AltCtaFat = dm->dba
                    .SelectValue(QStringLiteral("SELECT ALTCTAFAT FROM TSIUSU WHERE CODUSU = :CODUSU"),
                                 {{QStringLiteral("CODUSU"), db::BoundValue{dm->CodUsuLogado}}})
                    .toString()
                    .trimmed();
  p.DescTotPromo = logico("DESCTOTPROMO");
  p.ValEstMult = logico("VALESTMULT");
  p.RetemINSS = naoN("RETEMINSS");
  p.RetemFunrFin = logico("RETEMFUNRFIN");
  p.ImpExpSemConf = logico("IMPEXPSEMCONF");
  p.SaldoFlexPedido = semLista("SALDOFLEXPEDIDO");
  p.DescFlexPeNota = semLista("DESCFLEXPENOTA");
  p.AceitarVlrMeIcm = logico("ACEITARVLRMEICM");
  p.DistDescNFe = logico("DISTDESCNFE");
  p.SegIncICMS = naoN("SEGINCICMS");
  p.LimCredMatriz = logico("LIMCREDMATRIZ");
  p.AgrupaProd = logico("AGRUPAPROD");
  p.ExigLibCtCpa = logico("EXIGLIBCTCPA");
  logico("TAXBOLNOT");
  p.ValLimProj = logico("VALLIMPROJ");
  p.CompTitEmp = logico("COMPTITEMP");
  p.DiasSemVenda = inteiro("DIASSEMVENDA");
  p.ValLimCred = inteiro("VALLIMCRED");
  p.TopImpFiscal = inteiro("TOPIMPFISCAL");
  p.Veiculos = inteiro("VEICULOS");
  // TOPFECHALOTE: whole TOP codes, its "0" entry left out.
  p.TopFechaLote.clear();
  for (const QString& t : dm->ParamTexto(QStringLiteral("TOPFECHALOTE")).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    bool ok = false;
    const qint64 top = t.trimmed().toLongLong(&ok);
    if (ok && top != 0) p.TopFechaLote << top;
  }
  p.TopExpedAut = inteiro("TOPEXPEDAUT");
  p.TopExpedAut2 = inteiro("TOPEXPEDAUT2");
  p.TopTransfIE = fam.LadoVenda ? inteiro("TOPTRANSFIE") : 0;
  p.RecPrecoTPV = inteiro("RECPRECOTPV");
  p.RududoTNS = inteiro("RUDUDOTNS");
  p.TopCompraTransf = texto("TOPCOMPRATRANSF").trimmed();
  if (!p.TopCompraTransf.isEmpty() && !p.TopCompraTransf.endsWith(QLatin1Char(','))) p.TopCompraTransf += QLatin1Char(',');
  // A TOP list kept for the commands that use it; one not set stays empty
  // here (the command that needs it refuses then).
  auto listaTOPs = [this, dm](const char* chave) {
    const QString c = QLatin1String(chave);
    if (!ChavesParametros.contains(c)) ChavesParametros << c;
    try {
      return dm->ListaTOPsParametro(c);
    } catch (const Exception&) {
      return QString();
    }
  };
  if (l == QLatin1Char('N')) p.TopsNfTransp = listaTOPs("TOPSNFTRANSP");
  if (l == QLatin1Char('3')) {
    p.TopsNfsDevolArm = listaTOPs("TOPSNFSDEVOLARM");
    p.TopImpurezas = listaTOPs("TOPIMPUREZAS");
  }
  p.ExigeConf = fam.LadoCompra ? semLista("EXIGECONFCPA") : fam.LadoVenda ? semLista("EXIGECONFENT") : false;
  p.ExigeConfTransf = l == QLatin1Char('T') && logico("EXIGECONFTRANSF");
  p.BxCruzEmp = logico("BXCRUZEMP");
  p.SeparaItemCab = logico("SEPARARITEMCAB");
  logico("VALEVE18ULTIMO");
  p.DiasPedFret = inteiro("DIASPEDFRET");
  ServFretTexto = texto("SERVFRET");
  // The two day counts as dates.
  p.DataNotasPendentes = hoje.addDays(-Param().NroDiasNota);
  p.DataPedidosFrete = hoje.addDays(-p.DiasPedFret);
  // "Cálculo de Frete com escolha de Transportadora..." of D, P and V only
  // while the carrier freight table has rows; a count that fails hides it.
  p.FreteComTransportadora = false;
  if (l == QLatin1Char('D') || l == QLatin1Char('P') || l == QLatin1Char('V')) {
    try {
      if (!dm->dba.InTransaction() && dm->dba.Catalog().TableExists(QStringLiteral("TGFCFR")))
        p.FreteComTransportadora = dm->dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFCFR")).toLongLong() > 0;
    } catch (const std::exception&) {
      p.FreteComTransportadora = false;
    }
  }
  if (QAction* a = Entrada(QStringLiteral("Cálculo de Frete com escolha de Transportadora...")))
    a->setVisible(p.FreteComTransportadora);
}

bool TfrmResumo::LeParamLogico(const QString& chave) {
  if (!ChavesParametros.contains(chave)) ChavesParametros << chave;
  TDmTSI* dm = Dm();
  return dm && dm->ParamLogico(chave) == QLatin1String("S");
}

qint64 TfrmResumo::LeParamInteiro(const QString& chave) {
  if (!ChavesParametros.contains(chave)) ChavesParametros << chave;
  TDmTSI* dm = Dm();
  return dm ? dm->ParamInteiro(chave) : 0;
}

QString TfrmResumo::LeParamTexto(const QString& chave) {
  if (!ChavesParametros.contains(chave)) ChavesParametros << chave;
  TDmTSI* dm = Dm();
  return dm ? dm->ParamTexto(chave) : QString();
}

double TfrmResumo::LeParamDecimal(const QString& chave) {
  if (!ChavesParametros.contains(chave)) ChavesParametros << chave;
  TDmTSI* dm = Dm();
  return dm ? dm->ParamDecimal(chave) : 0;
}

void TfrmResumo::popParamClick() {
  // "Todas Preferências" with the keys the header read.
  TfrmManutParametros janela(this);
  janela.ExibeParametros(&ChavesParametros);
}

void TfrmResumo::AjustaExibicaoParceiro() {
  if (QAction* a = Entrada(QStringLiteral("Exibir Razão Social para o Parceiro"))) ExibirRazaoSocial = a->isChecked();
  if (TDBLine* l = dbiCab->Lines().LinhaPorCampo(QStringLiteral("CODPARC")))
    l->LookupDisplay = ExibirRazaoSocial ? QStringLiteral("RAZAOSOCIAL") : QStringLiteral("NOMEPARC");
}

// The profitability columns exist only on Oracle; on our engines the creation removes MARGEM1 and MARGEM2,
// and the margin statement stays for the commands and the posting rules that read it.
void TfrmResumo::PreparaRentabilidade() {}

bool TfrmResumo::TemIntervaloUnico(QChar letra) {
  TDmTSI* dm = Dm();
  if (!dm) return false;
  return LeContextoResumo(*dm, LetraResumo(letra)).TemIntervaloUnico;
}

QDate TfrmResumo::DataReferencia() {
  const char* campo = "DTMOV";
  switch (Param().DtpDtVigor) {
    case 0: campo = "DTNEG"; break;
    case 1: campo = "DTENTSAI"; break;
    case 3: campo = "DTFATUR"; break;
    default: break;
  }
  db::Field* f = queTGFCAB->Active() ? queTGFCAB->FindField(QLatin1String(campo)) : nullptr;
  if (!f || f->IsNull()) {
    const QString nome = f && !f->DisplayLabel.isEmpty() ? f->DisplayLabel : QLatin1String(campo);
    throw Exception(QStringLiteral("A ") + nome + QStringLiteral("deve ser informada."));
  }
  return os::ToQDate(f->AsDateTime());
}

// ---- creation set-ups that follow the settings -------------------------------------------

namespace {
namespace frmResumoParametros {

// The database width of a text column (0 when the engine does not tell).
int LarguraColuna(TDmTSI& dm, const QString& coluna, const QString& tabela, const QString& chave) {
  db::Query q(nullptr, &dm.dba);
  q.SQL = {QStringLiteral("SELECT ") + coluna, QStringLiteral("FROM ") + tabela,
           QStringLiteral("WHERE ") + chave + QStringLiteral(" = -1")};
  q.Open();
  return q.FieldCount() > 0 ? q.Fields(0).Size() : 0;
}

// After each opening of the list, its text fields take the widths given.
void AjustaAoAbrir(db::DataSet& lista, const QMap<QString, int>& larguras) {
  const db::DataSetEvent anterior = lista.OnFieldsDefined;
  lista.OnFieldsDefined = [anterior, larguras](db::DataSet& ds) {
    if (anterior) anterior(ds);
    for (auto it = larguras.cbegin(); it != larguras.cend(); ++it)
      if (db::Field* f = ds.FindField(it.key()); f && it.value() > 0 && f->Size() != it.value()) f->SetSize(it.value());
  };
}

}  // namespace frmResumoParametros
}  // namespace

void TfrmResumo::AjustaTamanhosListas() {
  // 13. The names of the partner lookups as wide as the partner's name, the
  // neighbourhood and city as theirs, the sellers' nicknames as the
  // nickname; then the technicians.
  TDmTSI* dm = Dm();
  if (!dm) return;
  using frmResumoParametros::LarguraColuna;
  const int nome = LarguraColuna(*dm, QStringLiteral("NOMEPARC"), QStringLiteral("TGFPAR"), QStringLiteral("CODPARC"));
  const QMap<QString, int> parceiro{
      {QStringLiteral("NOMEPARC"), nome},
      {QStringLiteral("RAZAOSOCIAL"), nome},
      {QStringLiteral("NOMEBAI"), LarguraColuna(*dm, QStringLiteral("NOMEBAI"), QStringLiteral("TSIBAI"), QStringLiteral("CODBAI"))},
      {QStringLiteral("NOMECID"), LarguraColuna(*dm, QStringLiteral("NOMECID"), QStringLiteral("TSICID"), QStringLiteral("CODCID"))}};
  for (TTovQuery* q : {quedCli, quedCliRem, quedCliRed, quedCliConsig, quedcliMotorista, quedCliTransp})
    frmResumoParametros::AjustaAoAbrir(*q, parceiro);
  const QMap<QString, int> vendedor{
      {QStringLiteral("APELIDO"), LarguraColuna(*dm, QStringLiteral("APELIDO"), QStringLiteral("TGFVEN"), QStringLiteral("CODVEND"))}};
  for (TTovQuery* q : {quelTGFVen, quelTecnicos}) frmResumoParametros::AjustaAoAbrir(*q, vendedor);
  quelTecnicos->Open();
}

void TfrmResumo::AplicaFiltroNotasUsuario() {
  // 28. A user who sees only his own notes: the header reads only those.
  // The filter is made by the central module from the user's code.
  TDmTSI* dm = Dm();
  if (!dm || dm->FiltroCabPropria.trimmed().isEmpty()) return;
  queTGFCAB->SQL << QString(dm->FiltroCabPropria).remove(QStringLiteral("CAB."));
}

void TfrmResumo::MarcaServidorSMTP() {
  // 37. "Enviar EMAIL" knows whether the user has a mail server.
  TDmTSI* dm = Dm();
  if (QAction* email = Entrada(QStringLiteral("Enviar EMAIL")))
    email->setProperty("Tag", dm && !dm->SmtpClient.Host.trimmed().isEmpty() ? 1 : 0);
}

void TfrmResumo::CriaCompensacaoAvisos() {
  // 57. With the compensation warnings the financial sub-form works with the
  // compensation window (kind 2 on the purchase side, 1 otherwise);
  // without them it is told that there is none.
  if (!NotaFinanceiro) return;
  if (!Param().AvisosCompensacao) {
    NotaFinanceiro->SemCompensacao = true;
    return;
  }
  if (!CompensacaoAvisos) CompensacaoAvisos = CriaCompFinan(Familias().LadoCompra ? 2 : 1, this);
  NotaFinanceiro->SemCompensacao = false;
  NotaFinanceiro->Compensacao = CompensacaoAvisos;
}

void TfrmResumo::MostraCamposDESBH() {
  // 60. The service-document declaration (INFDESBH) of C, D, E, O, P and V:
  // series, model and ISS taxation lines with their lists.
  if (!conv::Em(Letra(), "CDEOPV") || !LeParamLogico(QStringLiteral("INFDESBH")) || !queTGFCAB->Active()) return;
  struct TLista {
    const char* campo;
    void (*carrega)(QStringList&);
    void (*grava)(db::Field&, const QString&);
  };
  const TLista listas[] = {{"SERIENFDES", &CarregaSeriesNFDES, &SerieNFDESSetText},
                           {"MODELONFDES", &CarregaModelosNFDES, &ModeloNFDESSetText},
                           {"NATUREZAOPERDES", &ListaTributacaoISS, &GravaTributacaoISS}};
  // The code of each text, as the list's own setter stores it.
  db::MemoryTable rascunho;
  rascunho.AddField(QStringLiteral("CODIGO"), db::FieldType::String, 10, false);
  rascunho.Open();
  rascunho.Append();
  bool mudou = false;
  for (const TLista& l : listas) {
    db::Field* f = queTGFCAB->FindField(QLatin1String(l.campo));
    if (!f) continue;
    f->Visible = true;
    QStringList textos, codigos;
    l.carrega(textos);
    for (const QString& t : textos) {
      l.grava(rascunho.FieldByName(QStringLiteral("CODIGO")), t);
      codigos << rascunho.FieldByName(QStringLiteral("CODIGO")).AsString();
    }
    TDBLine* linha = dbiCab->Lines().LinhaPorCampo(QLatin1String(l.campo));
    if (!linha) {
      linha = &dbiCab->Lines().Add();
      linha->SetFieldName(QLatin1String(l.campo));
    }
    linha->SetControlType(ctComb);
    linha->Items = textos;
    linha->Values = codigos;
    mudou = true;
  }
  rascunho.Cancel();
  if (mudou) dbiCab->CriaControles();
}

// ---- the margin statement ------------------------------------------------------------------

namespace {
namespace frmResumoParametros {

// The cost column of a cost kind (0 CUSREP ... 6 ENTRADACOMICMS).
QString ColunaTipoCusto(qint64 tipo) {
  static const char* const colunas[] = {"CUSREP",    "CUSGER",         "CUSVARIAVEL",   "CUSSEMICM",
                                        "CUSMEDICM", "ENTRADASEMICMS", "ENTRADACOMICMS"};
  return tipo >= 0 && tipo <= 6 ? QLatin1String(colunas[tipo]) : QString();
}

}  // namespace frmResumoParametros
}  // namespace

void TfrmResumo::PreparaConsultaMargem() {
  TDmTSI* dm = Dm();
  if (!dm) return;
  if (!MargemNota) MargemNota = new TdmMargem(*dm, this);
  TdmMargem& m = *MargemNota;
  m.Preparar(false);
  QString indices = QStringLiteral("V.NUNOTA, V.INDITENS, V.VLRITENS");
  if (dm->dba.Catalog().ColumnExists(QStringLiteral("VGFCAB"), QStringLiteral("INDITENS2")))
    indices += QStringLiteral(", V.INDITENS2");
  const qint64 tipo1 = dm->ParamInteiro(QStringLiteral("KEP-TIPOCUSTO"));
  const qint64 tipo2 = dm->ParamInteiro(QStringLiteral("KEP-TIPOCUSTO2"));
  // One branch per company of the pair: the first with its cost kind by
  // company, the second with the second kind of the company + 500.
  auto ramo = [&](bool segundo) {
    QStringList sql{
        QStringLiteral("SELECT EMP.CODEMP"),
        segundo ? m.SqlCustoGerencial2() : m.SqlCustoGerencial(),
        segundo ? QStringLiteral("/* ALTERADO NO CODIGO 2 */") : QStringLiteral("/* ALTERADO NO CODIGO 1 */"),
        QStringLiteral("FROM TGFCAB, TGFITE ITE, (SELECT %1 FROM VGFCAB V WHERE V.NUNOTA = :NUNOTA GROUP BY %1) VCA")
            .arg(indices),
        QStringLiteral(", TGFEMP EMP, TGFTOP, TGFPRO PRO"),
        QStringLiteral(", TGFTPV"),
        QStringLiteral(", TGFVEN"),
        QStringLiteral("WHERE TGFCAB.NUNOTA = :NUNOTA AND ITE.NUNOTA = TGFCAB.NUNOTA AND ITE.SEQUENCIA > 0"),
        QStringLiteral("AND VCA.NUNOTA = TGFCAB.NUNOTA AND PRO.CODPROD = ITE.CODPROD"),
        segundo ? QStringLiteral("AND EMP.CODEMP = :CODEMP2") : QStringLiteral("AND EMP.CODEMP = :CODEMP1"),
        QStringLiteral("AND TGFCAB.CODTIPOPER = TGFTOP.CODTIPOPER"),
        QStringLiteral("AND TGFCAB.DHTIPOPER = TGFTOP.DHALTER"),
        QStringLiteral("AND TGFCAB.CODTIPVENDA = TGFTPV.CODTIPVENDA"),
        QStringLiteral("AND TGFCAB.DHTIPVENDA = TGFTPV.DHALTER"),
        QStringLiteral("AND TGFCAB.CODVEND = TGFVEN.CODVEND"),
        QStringLiteral("GROUP BY EMP.CODEMP")};
    m.AjustarFiltrosCusto(sql);
    db::Query q(nullptr, &dm->dba);
    q.SQL = sql;
    m.AjustarQuery(q);
    sql = q.SQL;
    // Each cost column read through the function: the branch's own kind
    // first, then the other kind where an expression names it.
    const QString custo1 = QStringLiteral(
        "ObtemCusto(ITE.CODPROD ,:POREMP, :CODEMP1, :PORLOCAL, ITE.CODLOCALORIG, :PORCONTROLE, ITE.CONTROLE, "
        "TGFCAB.DTNEG, :TIPO1 ) ");
    const QString custo2 = QStringLiteral(
        "ObtemCusto(ITE.CODPROD ,'N', :CODEMP2, :PORLOCAL, ITE.CODLOCALORIG, :PORCONTROLE, ITE.CONTROLE, "
        "TGFCAB.DTNEG, :TIPO2 ) ");
    const QString coluna1 = QStringLiteral("CUS.") + frmResumoParametros::ColunaTipoCusto(tipo1);
    const QString coluna2 = QStringLiteral("CUS.") + frmResumoParametros::ColunaTipoCusto(tipo2);
    for (QString& linha : sql) {
      linha.replace(QStringLiteral("/* ALTERADO NO CODIGO 1 */"), m.SqlMargemContrib());
      linha.replace(QStringLiteral("/* ALTERADO NO CODIGO 2 */"), m.SqlMargemContrib2());
      if (segundo) {
        if (coluna2.size() > 4) linha.replace(coluna2, custo2);
        if (coluna1.size() > 4) linha.replace(coluna1, custo1);
      } else {
        if (coluna1.size() > 4) linha.replace(coluna1, custo1);
        if (coluna2.size() > 4) linha.replace(coluna2, custo2);
      }
    }
    return sql;
  };
  if (!queRentabilidade) {
    queRentabilidade = new TTovQuery(this, &dm->dba);
    queRentabilidade->setObjectName(QStringLiteral("queMargem"));
  }
  queRentabilidade->Close();
  queRentabilidade->SQL = ramo(false) + QStringList{QStringLiteral("UNION ALL")} + ramo(true);
  auto poe = [this](const char* nome, const QVariant& v, db::FieldType tipo) {
    if (db::Param* p = queRentabilidade->Params().FindParam(QLatin1String(nome))) {
      p->Value = v;
      p->DataType = tipo;
    }
  };
  auto sn = [dm](const char* chave) {
    return dm->ParamLogico(QLatin1String(chave)) == QLatin1String("S") ? QStringLiteral("S") : QStringLiteral("N");
  };
  poe("POREMP", sn("CUSTOPOREMP"), db::FieldType::String);
  poe("PORLOCAL", sn("CUSTOPORLOC"), db::FieldType::String);
  poe("PORCONTROLE", sn("CUSTOPORCONT"), db::FieldType::String);
  poe("TIPO1", tipo1, db::FieldType::Integer);
  poe("TIPO2", tipo2, db::FieldType::Integer);
  m.SetaDescMax(*queRentabilidade);
}

QPair<int, int> TfrmResumo::ParEmpresasMargem(int codEmp) {
  return codEmp >= 500 ? QPair<int, int>{codEmp - 500, codEmp} : QPair<int, int>{codEmp, codEmp + 500};
}

void TfrmResumo::AbreConsultaMargem(qint64 nuNota, int codEmp) {
  // The pair of companies: a company of the second book (500 and above)
  // and the one 500 lower, or the company and the one 500 higher.
  if (!queRentabilidade) PreparaConsultaMargem();
  if (!queRentabilidade) return;
  const auto [codEmp1, codEmp2] = ParEmpresasMargem(codEmp);
  queRentabilidade->Close();
  queRentabilidade->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  queRentabilidade->ParamByName(QStringLiteral("CODEMP1")).SetAsInteger(codEmp1);
  queRentabilidade->ParamByName(QStringLiteral("CODEMP2")).SetAsInteger(codEmp2);
  queRentabilidade->Open();
}
