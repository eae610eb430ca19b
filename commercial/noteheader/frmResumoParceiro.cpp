// Partner, company and seller changes of the header, and the titles that follow them.
#include <QDateTime>
#include <QToolButton>
#include <QWidget>
#include <cmath>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/conversoes.h"
#include "base/dadosforms.h"
#include "base/servicos/IFrmCompFDev.h"
#include "base/servicos/IFrmFCNotaModal.h"
#include "base/servicos/IFrmNotaFinanceiro.h"
#include "base/servicos/IFrmNotaItens.h"
#include "base/servicos/IFrmTiposDeNegociacao.h"
#include "base/security/frmSolicitLibLimite.h"
#include "commercial/notes/dmNumeracao.h"
#include "commercial/noteheader/frmResumo.h"
#include "commercial/noteheader/resumoItens.h"
#include "commercial/noteheader/frmResumoCampos.h"
#include "pricing/dmEstComercial.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/num/Decimal.h"
#include "platform/os/DateTime.h"
#include "platform/os/Regional.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace frmResumoParceiro {

db::Field* Campo(db::DataSet& d, const char* nome) {
  return d.Active() && !d.IsEmpty() ? d.FindField(QLatin1String(nome)) : nullptr;
}
QString TextoComRegistro(db::DataSet& d, const char* nome) {
  db::Field* f = Campo(d, nome);
  return f ? f->AsString().trimmed() : QString();
}
qint64 InteiroComRegistro(db::DataSet& d, const char* nome) {
  db::Field* f = Campo(d, nome);
  return f ? f->AsInteger() : 0;
}
double NumeroComRegistro(db::DataSet& d, const char* nome) {
  db::Field* f = Campo(d, nome);
  return f ? f->AsFloat() : 0;
}

// The note engine when it is the registered one.

// The partner's authorisation groups as a set of one-character codes, in
// their first order; blanks and separators are no codes.
QStringList CodigosGrupo(const QString& grupos) {
  QStringList codigos;
  for (const QChar c : grupos) {
    if (c.isSpace() || c == QLatin1Char(',') || c == QLatin1Char(';')) continue;
    if (!codigos.contains(QString(c))) codigos << QString(c);
  }
  return codigos;
}

// Numbers compared as numbers, anything else as its value.
bool Igual(const QVariant& a, const QVariant& b) {
  const bool na = !a.isValid() || a.isNull(), nb = !b.isValid() || b.isNull();
  if (na || nb) return na == nb;
  bool oka = false, okb = false;
  const double da = a.toDouble(&oka), db = b.toDouble(&okb);
  if (oka && okb && a.typeId() != QMetaType::QString && b.typeId() != QMetaType::QString)
    return std::abs(da - db) < 0.000001;
  return a == b;
}

// The partner's commercial data the change handlers apply (the partner
// lookup of the header keeps only what it shows).
QVariantMap DadosParceiro(TDmTSI* dm, qint64 codParc) {
  QVariantMap r;
  if (!dm) return r;
  db::Query q(nullptr, &dm->dba);
  q.SQL = QStringList{QStringLiteral("SELECT ATIVO, CODVEND, RETEMISS, RETEMINSS AS CALCIRF, GRUPOAUTOR, CODEMPPARC,"
                                     " SERIENFDES, MODELONFDES, NATUREZAOPERDES, CODASSESSOR"),
                      QStringLiteral("FROM TGFPAR WHERE CODPARC = :CODPARC")};
  q.ParamByName(QStringLiteral("CODPARC")).SetAsInteger(codParc);
  q.Open();
  if (q.IsEmpty()) return r;
  for (const char* c : {"ATIVO", "CODVEND", "RETEMISS", "CALCIRF", "GRUPOAUTOR", "CODEMPPARC", "SERIENFDES",
                        "MODELONFDES", "NATUREZAOPERDES", "CODASSESSOR"})
    r.insert(QLatin1String(c), q.FieldByName(QLatin1String(c)).Value());
  return r;
}

}  // namespace frmResumoParceiro
}  // namespace

// ---- attaching the handlers -------------------------------------------------------------------

void TfrmResumo::LigaEventosParceiro() {
  const db::DataSetEvent definidos = queTGFCAB->OnFieldsDefined;
  queTGFCAB->OnFieldsDefined = [this, definidos](db::DataSet& d) {
    if (definidos) definidos(d);
    LigaCamposParceiro();
  };
  if (queTGFCAB->Active()) LigaCamposParceiro();
}

void TfrmResumo::LigaCamposParceiro() {
  auto liga = [this](const char* nome, void (TfrmResumo::*fn)(db::Field&)) {
    db::Field* f = queTGFCAB->FindField(QLatin1String(nome));
    if (!f || CamposLigadosParceiro.contains(f)) return;
    CamposLigadosParceiro.insert(f);
    auto anterior = f->OnChange;
    f->OnChange = [this, fn, anterior](db::Field& c) {
      if (anterior) anterior(c);
      (this->*fn)(c);
    };
  };
  liga("CODPARC", &TfrmResumo::queTGFCABCODPARCChange);
  liga("CODEMP", &TfrmResumo::queTGFCABCODEMPChange);
  liga("CODVEND", &TfrmResumo::queTGFCABCODVENDChange);
}

// ---- partner --------------------------------------------------------------------------------------

void TfrmResumo::queTGFCABCODPARCChange(db::Field& campo) {
  db::DataSet& cab = *queTGFCAB;
  const QChar l = Letra();
  const bool vendas = l == QLatin1Char('D') || l == QLatin1Char('P') || l == QLatin1Char('V');
  const bool compras = l == QLatin1Char('C') || l == QLatin1Char('E') || l == QLatin1Char('O');
  // 1.
  ValidaFlexCabecalho();
  // 2.
  if (campo.IsNull()) {
    FiltraTiposNegociacao(QStringLiteral(" "));
    return;
  }
  const qint64 codParc = campo.AsInteger();
  if (codParc == 0) return;
  // 3. The partner's lookups.
  if (!quedCli->Active() || quedCli->ParamByName(QStringLiteral("CODPARC")).AsInteger() != codParc) {
    quedCli->Close();
    quedCli->ParamByName(QStringLiteral("CODPARC")).SetAsInteger(codParc);
    quedCli->Open();
  }
  for (TTovQuery* q : {quedTGFCTT, queTGFCPL})
    if (!q->Active() || q->ParamByName(QStringLiteral("CODPARC")).AsInteger() != codParc) {
      q->Close();
      q->ParamByName(QStringLiteral("CODPARC")).SetAsInteger(codParc);
      q->Open();
    }
  const QVariantMap par = frmResumoParceiro::DadosParceiro(Dm(), codParc);
  // 4. and 5.
  ValidaParceiro();
  VerificaDiasSemNegociar(codParc, false);
  // 6. The partner's notes.
  if (conv::EmEdicao(cab) && Param().ExibPedAnt > 0 && NotasParceiro) NotasParceiro->MostraNotasParceiro(codParc);
  // 7. Pending orders (C and V) told to the host.
  if (TDmTSI* dm = Dm(); dm && (l == QLatin1Char('C') || l == QLatin1Char('V'))) {
    QString sql = QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE CODPARC = :CODPARC AND TIPMOV = :TIPMOV"
                                 " AND PENDENTE = 'S'");
    QList<QPair<QString, db::BoundValue>> p{{QStringLiteral("CODPARC"), db::BoundValue{codParc}},
                                            {QStringLiteral("TIPMOV"), db::BoundValue{l == QLatin1Char('C')
                                                                                          ? QStringLiteral("O")
                                                                                          : QStringLiteral("P")}}};
    if (DataLimiteInferior.isValid()) {
      sql += QStringLiteral(" AND DTNEG >= :DTNEG");
      p.append({QStringLiteral("DTNEG"), db::BoundValue{QVariant(DataLimiteInferior), db::FieldType::Date}});
    }
    AvisaPedidosPendentes(dm->dba.SelectValue(sql, p).toLongLong() > 0);
  }
  // 8. The partner's commercial data.
  if (conv::EmEdicao(cab)) {
    if (vendas) {
      const qint64 vend = par.value(QStringLiteral("CODVEND")).toLongLong();
      if (db::Field* f = cab.FindField(QStringLiteral("CODVEND")); f && vend != 0 && vend != f->AsInteger())
        SetaValorCampo(*f, vend);
    }
    if (CampoTOP(QStringLiteral("VALIDAATRASO")) != QLatin1String("V")) ValidaAtraso(false);
    if (db::Field* iss = cab.FindField(QStringLiteral("ISSRETIDO"))) {
      const QString retem = conv::Texto(par, "RETEMISS");
      if (!retem.isEmpty() && retem != iss->AsString().trimmed()) SetaValorCampo(*iss, retem);
    }
    if (frmResumoParceiro::TextoComRegistro(cab, "TIPFRETE") == QLatin1String("S") && conv::Texto(par, "CALCIRF") == QLatin1String("S"))
      if (TdmNumeracaoMotor* motor = resumo::MotorNotas()) motor->CalculaIRRFFrete(cab);
    for (const char* c : {"SERIENFDES", "MODELONFDES", "NATUREZAOPERDES"}) {
      db::Field* f = cab.FindField(QLatin1String(c));
      if (!f || !f->Visible) continue;
      const bool natureza = QLatin1String(c) == QLatin1String("NATUREZAOPERDES");
      if ((natureza && (vendas || compras)) || (!natureza && compras))
        SetaValorCampo(*f, par.value(QLatin1String(c)));
    }
  }
  // 9. The products and services tabs take the partner's advisor.
  for (TfrmNotaItens* i : {ItensProdutos, ItensServicos})
    if (i) i->CodAssessor = par.value(QStringLiteral("CODASSESSOR")).toLongLong();
  // 10. A new note takes the partner's carrier and suggested negotiation type.
  if (cab.State() == db::DataSetState::Insert && queTGFCPL->Active() && !queTGFCPL->IsEmpty()) {
    const qint64 transp = frmResumoParceiro::InteiroComRegistro(*queTGFCPL, "CODPARCTRANSP");
    if (db::Field* f = cab.FindField(QStringLiteral("CODPARCTRANSP")); f && transp != 0) SetaValorCampo(*f, transp);
    const qint64 sug = frmResumoParceiro::InteiroComRegistro(*queTGFCPL, compras ? "SUGTIPNEGENTR" : "SUGTIPNEGSAID");
    if (db::Field* f = cab.FindField(QStringLiteral("CODTIPVENDA")); f && sug != 0) SetaValorCampo(*f, sug);
  }
  // 11.
  if (!AprovandoPedido) AtualizaCFOPItens();
  // 12. Recalculation by the price-table rule.
  if (conv::EmEdicao(cab)) {
    TDmTSI* dm = Dm();
    const int regra = dm ? dm->ChavesDV.RegraTabela : 0;
    if (compras || ((regra < 2 || regra > 4) && regra != 9))
      RecalcularNota(true, cab.State() == db::DataSetState::Insert);
    else
      Itens().Reprecifica();
  }
  // 13.
  AvisaSaldoCompensavel(codParc);
  // 14.
  ValidaTabelaCompraCR();
  CampoCabChanged(&campo);
  // 15. A partner of a company fills an empty company.
  if (db::Field* emp = cab.FindField(QStringLiteral("CODEMP"));
      emp && (emp->IsNull() || emp->AsInteger() == 0) && par.value(QStringLiteral("CODEMPPARC")).toInt() != 0)
    SetaValorCampo(*emp, par.value(QStringLiteral("CODEMPPARC")).toInt());
}

void TfrmResumo::AvisaSaldoCompensavel(qint64 codParc) {
  // The partner's open balance of compensation titles against the note's
  // financial direction is kept for the compensation checks and shown when
  // there is one. A provisioning TOP, a confirmed note or the bar-code
  // partner are left out.
  db::DataSet& cab = *queTGFCAB;
  const QChar l = Letra();
  const bool pv = l == QLatin1Char('P') || l == QLatin1Char('V');
  const int atualFin = CampoTOP(QStringLiteral("ATUALFIN")).toInt();
  if (cab.ControlsDisabled() || !(Param().AvisarDebFor || Param().AvisarCredCli) ||
      codParc == Param().ParcCompCodBar || resumo::Texto(cab, "STATUSNOTA") == QLatin1String("L") ||
      CampoTOP(QStringLiteral("TIPATUALFIN")) == QLatin1String("P") || atualFin == (pv ? -1 : 1))
    return;
  TfrmCompFDev* comp = RegistroFrmCompFDev::Registrado() ? &RegistroFrmCompFDev::Instancia() : nullptr;
  const num::Decimal saldo =
      comp ? comp->SaldoCompensavel(codParc, atualFin, static_cast<int>(resumo::Int(cab, "CODEMP"))) : num::Decimal();
  SaldoCompensavelParceiro = saldo;
  if (!(saldo > num::Decimal())) return;
  const bool compra = Familias().LadoCompra;
  ui::ShowMessage(QStringLiteral("Este %1 possui um %2 de %3.")
                      .arg(compra ? QStringLiteral("fornecedor") : QStringLiteral("cliente"),
                           compra ? QString::fromUtf8("débito") : QString::fromUtf8("crédito"),
                           os::Regional().CurrencyString + QLatin1Char(' ') +
                               os::FormatFloat(QStringLiteral("#,##0.00"), saldo.Valor())));
}

void TfrmResumo::ValidaParceiro() {
  const QChar l = Letra();
  if (QStringLiteral("JLQT").contains(l)) return;
  if (!quedCli->Active() || quedCli->IsEmpty()) throw Exception(QStringLiteral("Parceiro inválido."));
  const QVariantMap par = frmResumoParceiro::DadosParceiro(Dm(), frmResumoParceiro::InteiroComRegistro(*quedCli, "CODPARC"));
  if (conv::Texto(par, "ATIVO") == QLatin1String("N")) throw Exception(QStringLiteral("Parceiro inativo."));
  AbreVeiculos();
  // The item sub-forms take the partner's ICMS classification and the
  // note's IPI-in-ICMS rule.
  const QString classificacao = ClassificacaoICMS();
  const QString ipiIncideICMS = IPIIncideICMS();
  for (TfrmNotaItens* i : {ItensProdutos, ItensServicos, ItensMateriasPrimas})
    if (i) {
      i->DefineClassificacaoICMS(classificacao);
      i->DefineIPIIncideICMS(ipiIncideICMS);
    }
  FiltraTiposNegociacao(conv::Texto(par, "GRUPOAUTOR"));
}

// ---- company and seller ------------------------------------------------------------------------

void TfrmResumo::queTGFCABCODEMPChange(db::Field& campo) {
  db::DataSet& cab = *queTGFCAB;
  // 1.
  if (cab.State() == db::DataSetState::Edit && LeParamLogico(QStringLiteral("COMPTITEMP")))
    throw Exception(QStringLiteral("Empresa não pode ser alterada com o param.COMPTITEMP ligado."));
  // 2.
  if (campo.IsNull() || campo.AsInteger() == 0) return;
  const bool antes = TrocandoEmpresa;
  TrocandoEmpresa = true;
  auto termina = [this, antes] {
    TrocandoEmpresa = antes;
  };
  try {
    const int codEmp = static_cast<int>(campo.AsInteger());
    // 3. The company's load orders (the header's one), then the vehicles.
    quedTGFORD->ParamByName(QStringLiteral("ORDEMCARGA"))
        .SetAsInteger(frmResumoParceiro::InteiroComRegistro(cab, "ORDEMCARGA"));
    AbreComParametro(*quedTGFORD, codEmp);
    AbreVeiculos();
    if (!AprovandoPedido) AtualizaCFOPItens();
    // 4.
    if (frmResumoParceiro::TextoComRegistro(cab, "TIPFRETE") == QLatin1String("S") &&
        conv::Texto(frmResumoParceiro::DadosParceiro(Dm(), frmResumoParceiro::InteiroComRegistro(cab, "CODPARC")), "CALCIRF") == QLatin1String("S"))
      if (TdmNumeracaoMotor* motor = resumo::MotorNotas()) motor->CalculaIRRFFrete(cab);
    // 5. The service-document declaration's series and model of a sale or
    // order come from the company.
    if (Dm() && conv::EmEdicao(cab) && conv::Em(Letra(), "DPV")) {
      const QVariantMap emp = conv::Linha(Dm()->dba, QStringLiteral("SELECT SERIENFDES, MODELONFDES FROM TGFEMP WHERE CODEMP = :E"),
                                          {{QStringLiteral("E"), conv::Int(codEmp)}});
      for (const char* c : {"SERIENFDES", "MODELONFDES"})
        if (db::Field* f = cab.FindField(QLatin1String(c)); f && f->Visible && !emp.isEmpty())
          SetaValorCampo(*f, emp.value(QLatin1String(c)));
    }
    // 6. With VENDEMP the seller list follows the company.
    if (Param().VendEmp && quelTGFVen->Params().FindParam(QStringLiteral("CODEMP")))
      ReabreComParametro(*quelTGFVen, codEmp);
    // 7. Requisitions whose employee belongs to the note's company.
    if (QStringLiteral("JLQ").contains(Letra()) && conv::EmEdicao(cab) &&
        CampoTOP(QStringLiteral("EMPFUNCDIF")) == QLatin1String("N"))
      if (db::Field* f = cab.FindField(QStringLiteral("CODEMPFUNC"))) SetaValorCampo(*f, codEmp);
    // 8.
    AbreFuncionarios();
    AtualizaTagNFe();
    // 9. The items of an edited note move to the new company; a refusal
    // brings the kept company back.
    const int anterior = ValoresAnteriores.value(QStringLiteral("CODEMP")).toInt();
    if (cab.State() == db::DataSetState::Edit && anterior != 0 && anterior != codEmp) {
      try {
        for (TfrmNotaItens* i : {ItensMateriasPrimas, ItensProdutos, ItensServicos})
          if (i) i->TrocaEmpresaItens(codEmp);
      } catch (...) {
        auto handler = std::move(campo.OnChange);
        campo.OnChange = nullptr;
        try {
          campo.SetAsInteger(anterior);
        } catch (...) {
        }
        campo.OnChange = std::move(handler);
        throw;
      }
    }
    // 10. Recalculation.
    TDmTSI* dm = Dm();
    const QChar l = Letra();
    const bool compras = l == QLatin1Char('C') || l == QLatin1Char('E') || l == QLatin1Char('O');
    if ((!compras && dm && dm->ChavesDV.RegraTabela == 9) || Param().DescFob || Param().PercDescFob) {
      Itens().Reprecifica();
    } else if (cab.State() == db::DataSetState::Edit && dm) {
      const QString calcIcms =
          dm->dba.SelectValue(QStringLiteral("SELECT CALCICMS FROM TGFEMP WHERE CODEMP = :CODEMP"),
                              {{QStringLiteral("CODEMP"), db::BoundValue{codEmp}}})
              .toString()
              .trimmed();
      if (calcIcms != QLatin1String("N")) {
        RecalcularNota(true, false);
      } else {
        dm->dba.ExecSQL(QStringLiteral("UPDATE TGFITE SET BASEICMS = 0, VLRICMS = 0, ALIQICMS = 0"
                                       " WHERE NUNOTA = :NUNOTA"),
                        {{QStringLiteral("NUNOTA"), db::BoundValue{NuNota()}}});
        RecalculaTotais(true, true);
      }
    }
    // 11.
    CampoCabChanged(&campo);
    AtualizaCamposGas();
  } catch (...) {
    termina();
    throw;
  }
  termina();
}

void TfrmResumo::queTGFCABCODVENDChange(db::Field& campo) {
  if (!campo.IsNull() && campo.AsInteger() != 0)
    if (TDmTSI* dm = Dm(); dm && (dm->ChavesDV.RegraTabela == 1 || dm->ChavesDV.RegraTabela == 7))
      Itens().Reprecifica();
  CampoCabChanged(&campo);
}

// ---- vehicles and negotiation types -------------------------------------------------------------

void TfrmResumo::FiltraVeiculos() {
  TDmTSI* dm = Dm();
  if (!quelTGFVEI) {
    quelTGFVEI = new TTovQuery(this, dm ? &dm->dba : nullptr);
    quelTGFVEI->setObjectName(QStringLiteral("quelTGFVEI"));
  }
  quelTGFVEI->Close();
  quelTGFVEI->SQL = QStringList{
      QStringLiteral("SELECT PLACA, MARCAMODELO, COR, EMPPARC, PROPRIO, CODVEICULO, ANOFABRIC, VIATRANSP, COMBUSTIVEL,"
                     " EMITEEXPED, CODPARC, CODCID, ATIVO, CATEGORIA, CODMOTORISTA, ANTT"),
      QStringLiteral("FROM TGFVEI"), QStringLiteral("WHERE ATIVO = 'S'")};
  const QString empresa = QStringLiteral("(EMPPARC = 'E' AND CODPARC = :CODEMP)");
  const QString parceiro = QStringLiteral("(EMPPARC = 'P' AND CODPARC = :CODPARC)");
  switch (LeParamInteiro(QStringLiteral("VEICULOS"))) {
    case 1:
      quelTGFVEI->SQL << QStringLiteral("AND ") + empresa;
      quelTGFVEI->ParamByName(QStringLiteral("CODEMP")).SetAsInteger(0);
      break;
    case 2:
      quelTGFVEI->SQL << QStringLiteral("AND ") + parceiro;
      quelTGFVEI->ParamByName(QStringLiteral("CODPARC")).SetAsInteger(0);
      break;
    case 3:
      quelTGFVEI->SQL << QStringLiteral("AND (") + empresa << QStringLiteral("OR ") + parceiro + QStringLiteral(")");
      quelTGFVEI->ParamByName(QStringLiteral("CODEMP")).SetAsInteger(0);
      quelTGFVEI->ParamByName(QStringLiteral("CODPARC")).SetAsInteger(0);
      break;
    default:
      break;
  }
}

void TfrmResumo::AbreVeiculos() {
  if (!quelTGFVEI) FiltraVeiculos();
  if (!Dm()) return;
  const qint64 veiculos = LeParamInteiro(QStringLiteral("VEICULOS"));
  bool muda = !quelTGFVEI->Active();
  if (veiculos == 1 || veiculos == 3) {
    const qint64 emp = frmResumoParceiro::InteiroComRegistro(*queTGFCAB, "CODEMP");
    if (quelTGFVEI->ParamByName(QStringLiteral("CODEMP")).AsInteger() != emp) {
      quelTGFVEI->ParamByName(QStringLiteral("CODEMP")).SetAsInteger(emp);
      muda = true;
    }
  }
  if (veiculos == 2 || veiculos == 3) {
    const qint64 parc = frmResumoParceiro::InteiroComRegistro(*queTGFCAB, "CODPARC");
    if (quelTGFVEI->ParamByName(QStringLiteral("CODPARC")).AsInteger() != parc) {
      quelTGFVEI->ParamByName(QStringLiteral("CODPARC")).SetAsInteger(parc);
      muda = true;
    }
  }
  if (!muda) return;
  quelTGFVEI->Close();
  quelTGFVEI->Open();
}

void TfrmResumo::FiltraTiposNegociacao(const QString& grupos) {
  // The partner's codes are bound one parameter each; the statement holds
  // only parameter names of ours, never the partner's text.
  const QStringList codigos = frmResumoParceiro::CodigosGrupo(grupos);
  if (TiposNegociacaoFiltrados && quedTGFTPV->Active() && codigos == GruposTiposNegociacao) return;
  QStringList marcas;
  for (int i = 0; i < codigos.size(); ++i) marcas << QStringLiteral(":GRUPO%1").arg(i);
  QString grupoCond = QStringLiteral("AND (TPV.GRUPOAUTOR IS NULL");
  if (!marcas.isEmpty())
    grupoCond += QStringLiteral(" OR CAST(TPV.GRUPOAUTOR AS VARCHAR(20)) IN (") + marcas.join(QStringLiteral(", ")) +
                 QLatin1Char(')');
  grupoCond += QLatin1Char(')');
  quedTGFTPV->Close();
  quedTGFTPV->SQL = QStringList{
      QStringLiteral("SELECT TPV.CODTIPVENDA, TPV.DESCRTIPVENDA, TPV.DHALTER, TPV.GRUPOAUTOR"),
      QStringLiteral("FROM TGFTPV TPV"), QStringLiteral("WHERE TPV.CODTIPVENDA <> 0 AND TPV.ATIVO = 'S'"),
      QStringLiteral("AND TPV.DHALTER = (SELECT MAX(V.DHALTER) FROM TGFTPV V WHERE V.CODTIPVENDA = TPV.CODTIPVENDA)"),
      grupoCond, QStringLiteral("ORDER BY TPV.DESCRTIPVENDA")};
  for (int i = 0; i < codigos.size(); ++i)
    quedTGFTPV->ParamByName(QStringLiteral("GRUPO%1").arg(i)).SetAsString(codigos.at(i));
  quedTGFTPV->Open();
  GruposTiposNegociacao = codigos;
  TiposNegociacaoFiltrados = true;
}

// ---- financial button ----------------------------------------------------------------------------

void TfrmResumo::VerificaItensFinanceiro() {
  const QString complemento = CampoTOP(QStringLiteral("COMPLEMENTO"));
  if (NotaSemItens() && complemento != QLatin1String("S") && complemento != QLatin1String("A")) {
    if (spbTotais) CabClick(spbTotais);
    throw Exception(QStringLiteral("Não é possível ativar o Financeiro sem itens!"));
  }
}

void TfrmResumo::btnFinanceiroClick() {
  if (spbFinanceiro && spbFinanceiro->isChecked()) {
    CabClick(spbFinanceiro);
    return;
  }
  VerificaItensFinanceiro();
  db::DataSet& cab = *queTGFCAB;
  if (frmResumoParceiro::InteiroComRegistro(cab, "CODTIPOPER") == 0 && (!frmResumoParceiro::Campo(cab, "CODTIPOPER") || frmResumoParceiro::Campo(cab, "CODTIPOPER")->IsNull()))
    throw Exception(QStringLiteral("TOP não foi informada."));
  const QChar l = Letra();
  const bool semTipo = QStringLiteral("CEOTJLQ").contains(l);
  if (frmResumoParceiro::InteiroComRegistro(cab, "CODTIPVENDA") == 0 && !semTipo) throw Exception(QStringLiteral("Tipo de negociação não foi informado."));
  if (spbFinanceiro) CabClick(spbFinanceiro);
  if (pnlFinanceiro && pnlFinanceiro->isVisible()) pnlFinanceiro->setFocus();
}

// ---- financial update ------------------------------------------------------------------------------

void TfrmResumo::AtualizaFinanceiro() {
  db::DataSet& cab = *queTGFCAB;
  if (!NotaFinanceiro || CabecalhoVazio()) return;
  NotaFinanceiro->Provisao = ChaveFinanceiro();
  TDmTSI* dm = Dm();
  const qint64 nuNota = NuNota();
  const QMap<QString, QVariant>& k = ValoresAnteriores;
  auto atual = [&cab](const char* c) {
    db::Field* f = frmResumoParceiro::Campo(cab, c);
    return f ? f->Value() : QVariant();
  };
  auto mudou = [&](const char* c) { return !frmResumoParceiro::Igual(atual(c), k.value(QLatin1String(c))); };
  try {
    // 2. The billing day: DTFATUR's, else the kept DTNEG's.
    QVariant diaFatur;
    if (db::Field* f = frmResumoParceiro::Campo(cab, "DTFATUR"); f && !f->IsNull())
      diaFatur = static_cast<qint64>(f->AsDateTime());
    else
      diaFatur = k.value(QStringLiteral("DIAFATUR"));
    // 3. Nothing to bill: the titles go.
    const QString atualFin = CampoTOP(QStringLiteral("ATUALFIN"));
    if (atualFin.toInt() == 0 || frmResumoParceiro::NumeroComRegistro(cab, "VLRNOTA") == 0) {
      NotaFinanceiro->ExcluiFinanceiro();
    } else {
      const QString tipAtualFin = CampoTOP(QStringLiteral("TIPATUALFIN"));
      const QString chave = tipAtualFin.isEmpty() ? QString() : ChaveFinanceiro().left(1);
      const bool temTitulos =
          dm && nuNota > 0 &&
          dm->dba
                  .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE NUNOTA = :NUNOTA"),
                               {{QStringLiteral("NUNOTA"), db::BoundValue{nuNota}}})
                  .toLongLong() > 0;
      const bool mesmaChave = !mudou("DTNEG") && frmResumoParceiro::Igual(diaFatur, k.value(QStringLiteral("DIAFATUR"))) &&
                              !mudou("CODEMP") && !mudou("CODPARC") && !mudou("CODTIPVENDA") &&
                              !mudou("DHTIPVENDA") && chave == k.value(QStringLiteral("TOP_TIPFIN")).toString() &&
                              atualFin == k.value(QStringLiteral("TOP_ATUALFIN")).toString();
      const bool vorda = Param().VordaLine;
      auto zeroMudou = [&](const char* c) {
        return (frmResumoParceiro::NumeroComRegistro(cab, c) == 0) != (k.value(QLatin1String(c)).toDouble() == 0);
      };
      const bool pendente = NuNotaFinanceiroPendente != 0 && NuNotaFinanceiroPendente == nuNota;
      bool regenera = true;
      if (!pendente && mesmaChave && temTitulos && !(vorda && (zeroMudou("TROCO") || zeroMudou("VLROUTROS")))) {
        const double vendorAntes = k.value(QStringLiteral("VLRVENDOR")).toDouble();
        if (vendorAntes != 0 || frmResumoParceiro::NumeroComRegistro(cab, "VLRVENDOR") == 0) {
          regenera = false;
          // 4. Kept, or the instalments follow the new value.
          if (!mudou("VLRNOTA") && !mudou("VLRVENDOR") && !(vorda && (mudou("TROCO") || mudou("VLROUTROS")))) {
            if (mudou("VLRMOEDA")) NotaFinanceiro->AtualizaMoeda();
          } else if (CampoTipoNegociacao(QStringLiteral("NROPARCELAS")).toInt() != 0) {
            NotaFinanceiro->RecalculaParcelasValor();
          } else {
            NotaFinanceiro->RecalculaParcelas();
          }
        }
      }
      if (regenera) {
        // 5. Regenerated.
        if (mudou("CODTIPVENDA")) NotaFinanceiro->ExcluiTitulos();
        const int parcelas = CampoTipoNegociacao(QStringLiteral("NROPARCELAS")).toInt();
        if (parcelas != 0) {
          NotaFinanceiro->ExcluiFinanceiro();
          const num::Decimal entrada = TiposNegociacao ? TiposNegociacao->ValorEntrada() : num::Decimal();
          const QDate primeira = TiposNegociacao ? TiposNegociacao->DataPrimeiraParcela() : QDate();
          NotaFinanceiro->GeraFinanceiroParcelado(entrada, parcelas, primeira);
        } else {
          NotaFinanceiro->GeraFinanceiro();
        }
      }
    }
  } catch (...) {
    // The titles did not follow the header: the sub-form's pending edit is
    // dropped and the failure shown; the kept values stay, so the next post
    // tries the update again.
    for (db::DataSet* d : NotaFinanceiro->findChildren<db::DataSet*>())
      if (conv::EmEdicao(*d)) d->Cancel();
    NuNotaFinanceiroPendente = nuNota;
    throw;
  }
  if (NuNotaFinanceiroPendente == nuNota) NuNotaFinanceiroPendente = 0;
  // 6.
  GuardaValoresAnteriores();
  ValidaPrazos();
}
