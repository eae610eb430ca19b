// The rules checked, in a fixed order, every time the header row is posted:
// refusals, completed fields, the note's number and the change stamp.
//
// A new header gets its NUNOTA inside a transaction the post starts when none
// is open; automatic numbering runs in that same transaction (the engine
// locks the counter). A refusal, or a failed write of the row, rolls back
// what the post started; the after-post steps commit it.
#include <QAction>
#include <QLabel>
#include <QDateTime>
#include <QSet>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/conversoes.h"
#include "base/forms/DBInsp.h"
#include "base/forms/frmMsg_F12.h"
#include "base/security/dmRestTOP.h"
#include "base/servicos/IFrmNotaItens.h"
#include "commercial/noteheader/dmNotaConf.h"
#include "commercial/notes/dmNumeracao.h"
#include "commercial/notes/ports/armazemNota.h"
#include "commercial/noteheader/frmResumo.h"
#include "commercial/noteheader/frmResumoCampos.h"
#include "pricing/dmDesconto.h"
#include "pricing/dmEstComercial.h"
#include "pricing/paramComerciais.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/num/Decimal.h"
#include "platform/os/DateTime.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace frmResumoRegras {

qint64 InteiroSeAberto(db::DataSet& d, const char* nome) {
  db::Field* f = conv::CampoSeAberto(d, nome);
  return f && !f->IsNull() ? f->AsInteger() : 0;
}
double NumeroSeAberto(db::DataSet& d, const char* nome) {
  db::Field* f = conv::CampoSeAberto(d, nome);
  return f && !f->IsNull() ? f->AsFloat() : 0;
}
bool Nulo(db::DataSet& d, const char* nome) {
  db::Field* f = conv::CampoSeAberto(d, nome);
  return !f || f->IsNull();
}
// Null or zero.
bool SemValor(db::DataSet& d, const char* nome) { return Nulo(d, nome) || frmResumoRegras::InteiroSeAberto(d, nome) == 0; }
// Zero but not null.
bool Zero(db::DataSet& d, const char* nome) { return !Nulo(d, nome) && frmResumoRegras::InteiroSeAberto(d, nome) == 0; }

void Recusa(const QString& texto) { throw Exception(texto); }

bool Requisicao(QChar l) { return l == QLatin1Char('J') || l == QLatin1Char('L') || l == QLatin1Char('Q'); }

// Whether the note went to the WMS under the TOP's WMS mode, as the
// warehouse module answers.
bool NotaEnviadaWMS(qint64 nuNota, const QString& tipAtualWms) {
  return RegistroDmWMS::Instancia().NotaEnviadaWMS(nuNota, tipAtualWms);
}

// The note engine when it is the registered numbering service (null while
// only the plain default answers: its checks then pass).

}  // namespace frmResumoRegras
}  // namespace

void TfrmResumo::LigaEventosPost() {
  TDmTSI* dm = Dm();
  if (dm) {
    AceitarVlrMeIcm = LeParamLogico(QStringLiteral("ACEITARVLRMEICM"));
    // Missing keys give no TOP; only whole codes are kept.
    QStringList tops;
    for (const char* chave : {"TOPSPROCURACAO", "TOPSWARRANT"})
      for (const QString& c : LeParamTexto(QLatin1String(chave)).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 top = c.trimmed().toLongLong(&ok);
        if (ok) tops << QString::number(top);
      }
    TOPsContratoArmazem = tops.join(QLatin1Char(','));
  }
  queTopAnt = new TTovQuery(this, dm ? &dm->dba : nullptr);
  queTopAnt->setObjectName(QStringLiteral("queTopAnt"));
  queTopAnt->SQL = QStringList{
      QStringLiteral("SELECT CAB.NUNOTA, CAB.NUMNOTA, CAB.CODTIPOPER, CAB.DHTIPOPER, CAB.CODTIPVENDA, CAB.DHTIPVENDA,"),
      QStringLiteral(" CAB.CODEMP, CAB.CODPARC, CAB.ORDEMCARGA, CAB.CODCENCUS, CAB.NUMCONTRATO, CAB.CODEMPFUNC,"),
      QStringLiteral(" CAB.CODFUNC, CAB.VLRFRETE, TPO.BASENUMERACAO, TPO.ATUALINDENIZ, TPO.MARCARNAOPENDENTE,"),
      QStringLiteral(" TPO.UTILIZAWMS, TPO.TIPATUALWMS"),
      QStringLiteral("FROM TGFCAB CAB"),
      QStringLiteral("LEFT JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER = CAB.DHTIPOPER"),
      QStringLiteral("WHERE CAB.NUNOTA = :NUNOTA")};

  const db::DataSetEvent antesGravar = queTGFCAB->BeforePost;
  queTGFCAB->BeforePost = [this, antesGravar](db::DataSet& d) {
    if (antesGravar) antesGravar(d);
    if (RegrasPostDesligadas) return;
    // A mark left from an earlier post whose transaction has ended since.
    if (TransacaoDoPost.Valid() && Dm() && !Dm()->dba.InTransaction()) TransacaoDoPost = db::TransactionTicket();
    try {
      queTGFCABBeforePost(d);
      // The dataset checks its required fields after this handler: a
      // transaction started here must not stay open when that check fails.
      if (TransacaoDoPost.Valid())
        for (int i = 0; i < d.FieldCount(); ++i) {
          db::Field& f = d.Fields(i);
          if (f.Kind() == db::FieldKind::Data && f.Required && f.IsNull())
            throw Exception(QStringLiteral("Campo '%1' deve ter um valor.").arg(f.DisplayName()));
        }
    } catch (...) {
      DesfazTransacaoDoPost();
      NotaNova = false;
      NuNotaLembrado = -1;
      throw;
    }
  };
  const db::DataSet::ErrorEvent erroGravar = queTGFCAB->OnPostError;
  queTGFCAB->OnPostError = [this, erroGravar](db::DataSet& d, const std::exception& e) {
    queTGFCABPostError(d, e);
    if (erroGravar) erroGravar(d, e);
  };
  // The stored row changed: the next change reads it again.
  const db::DataSetEvent depoisGravar = queTGFCAB->AfterPost;
  queTGFCAB->AfterPost = [this, depoisGravar](db::DataSet& d) {
    queTopAnt->Close();
    if (depoisGravar) depoisGravar(d);
  };
}

void TfrmResumo::queTGFCABPostError(db::DataSet& ds, const std::exception& e) {
  Q_UNUSED(ds);
  Q_UNUSED(e);
  DesfazTransacaoDoPost();
  NotaNova = false;
  NuNotaLembrado = -1;
}

void TfrmResumo::DesfazTransacaoDoPost() {
  if (!TransacaoDoPost.Valid()) return;
  const db::TransactionTicket t = TransacaoDoPost;
  TransacaoDoPost = db::TransactionTicket();
  if (TDmTSI* dm = Dm()) dm->Rollback(t);
  // Release requests the refused post asked for are filed now that no
  // transaction is open.
  ArquivaPedidosAdiados();
}

void TfrmResumo::AbreTOPAnterior() {
  const qint64 nuNota = NuNota();
  if (queTopAnt->Active() && frmResumoRegras::InteiroSeAberto(*queTopAnt, "NUNOTA") == nuNota && !queTopAnt->IsEmpty()) return;
  queTopAnt->Close();
  queTopAnt->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  queTopAnt->Open();
}

void TfrmResumo::queTGFCABBeforePost(db::DataSet& ds) {
  TDmTSI* dm = Dm();
  if (!dm) return;
  db::DataSet& cab = ds;
  const bool edicao = cab.State() == db::DataSetState::Edit;
  const bool insercao = cab.State() == db::DataSetState::Insert;
  const QChar letra = Letra();
  const QString tipMov = conv::TextoSeAberto(cab, "TIPMOV").isEmpty() ? QString(letra) : conv::TextoSeAberto(cab, "TIPMOV");
  const qint64 nuNota = NuNota();
  auto poe = [&](const char* nome, const QVariant& v) {
    if (db::Field* f = conv::CampoSeAberto(cab, nome)) {
      if (v.isNull())
        f->Clear();
      else
        f->SetValue(v);
    }
  };
  auto dataHora = [](TDateTime t) { return QVariant(os::ToQDateTime(t)); };
  auto hoje = [&]() -> TDateTime {
    return Hoje.isValid() ? os::FromQDateTime(QDateTime(Hoje, QTime(0, 0))) : dm->DataServidor();
  };
  // The current TOP version.
  if (!frmResumoRegras::SemValor(cab, "CODTIPOPER")) AbreVersaoTOP();
  const bool temTOP = queTOP->Active() && !queTOP->IsEmpty();
  auto top = [&](const char* nome) { return temTOP ? conv::TextoSeAberto(*queTOP, nome) : QString(); };
  // Values stored before this change.
  if (edicao) AbreTOPAnterior();
  auto antes = [&](const char* nome) {
    return conv::CampoSeAberto(*queTopAnt, nome) ? conv::CampoSeAberto(*queTopAnt, nome)->Value() : QVariant();
  };
  auto mudou = [&](const char* nome) {
    const QVariant a = antes(nome);
    db::Field* f = conv::CampoSeAberto(cab, nome);
    const QVariant n = f ? f->Value() : QVariant();
    if (a.isNull() || n.isNull()) return a.isNull() != n.isNull();
    bool okA = false, okN = false;
    const double x = a.toDouble(&okA), y = n.toDouble(&okN);
    if (okA && okN) return qAbs(x - y) > 0.000001;
    return a.toString() != n.toString();
  };

  // 1. Freight discount of a sales order.
  if (Param().FreteImpost != 0 && tipMov == QLatin1String("P") && !RegistroDmNumeracao::Instancia().GrandeCargaConfirmada(nuNota))
    CalculaFreteDistancia();
  // 2.
  TOPDigitada = false;
  // 3. Delivery contact.
  if (tipMov == QLatin1String("P") || tipMov == QLatin1String("V")) {
    const QString entrega =
        dm->dba
            .SelectValue(QStringLiteral("SELECT ENTREGAENDCONTATO FROM TGFPAR PAR\nWHERE PAR.CODPARC = :CODPARC "),
                         {{QStringLiteral("CODPARC"), db::BoundValue{frmResumoRegras::InteiroSeAberto(cab, "CODPARC")}}})
            .toString();
    if (entrega == QLatin1String("S")) {
      if (frmResumoRegras::SemValor(cab, "CODCONTATO"))
        frmResumoRegras::Recusa(QStringLiteral("É obrigatorio informar o contato do parceiro para entrega."));
      const QVariant end = dm->dba.SelectValue(
          QStringLiteral("SELECT CODEND FROM TGFCTT\nWHERE CODPARC = :CODPARC AND CODCONTATO = :CODCONTATO"),
          {{QStringLiteral("CODPARC"), db::BoundValue{frmResumoRegras::InteiroSeAberto(cab, "CODPARC")}},
           {QStringLiteral("CODCONTATO"), db::BoundValue{frmResumoRegras::InteiroSeAberto(cab, "CODCONTATO")}}});
      if (end.isNull() || end.toLongLong() == 0) frmResumoRegras::Recusa(QStringLiteral("Contato não tem endereço preenchido."));
    }
  }
  // 4. Changes of a stored header.
  if (edicao) {
    if (Param().DescIndeniz && conv::TextoSeAberto(*queTopAnt, "ATUALINDENIZ") != top("ATUALINDENIZ"))
      frmResumoRegras::Recusa(QStringLiteral("A configuração referente ao saldo de indenização da TOP deve ser a mesma."));
    if (conv::TextoSeAberto(*queTopAnt, "BASENUMERACAO") == QLatin1String("A") && top("BASENUMERACAO") != QLatin1String("A")) {
      if (mudou("CODTIPOPER")) frmResumoRegras::Recusa(QStringLiteral("O tipo de operação \"DAV\" não pode ser alterado."));
      if (mudou("NUMNOTA")) frmResumoRegras::Recusa(QStringLiteral("O número do pedido \"DAV\" não pode ser alterado."));
    }
    if (mudou("CODCENCUS")) ReatribuiLiberadores();
    if (!PrimeiroPostGuardado || NuNotaPrimeiroPost != nuNota) {
      PrimeiroPostGuardado = true;
      NuNotaPrimeiroPost = nuNota;
      EmpresaPrimeiroPost = static_cast<int>(frmResumoRegras::InteiroSeAberto(*queTopAnt, "CODEMP"));
      ParceiroPrimeiroPost = frmResumoRegras::InteiroSeAberto(*queTopAnt, "CODPARC");
      OrdemCargaPrimeiroPost = frmResumoRegras::InteiroSeAberto(*queTopAnt, "ORDEMCARGA");
    }
    if (TdmNumeracaoMotor* motor = resumo::MotorNotas()) {
      motor->ValidaTrocaParceiro(nuNota, static_cast<int>(frmResumoRegras::InteiroSeAberto(cab, "CODPARC")),
                                 static_cast<int>(ParceiroPrimeiroPost), static_cast<int>(frmResumoRegras::InteiroSeAberto(cab, "CODTIPOPER")),
                                 tipMov);
      motor->ValidaTrocaEmpresa(nuNota, static_cast<int>(frmResumoRegras::InteiroSeAberto(cab, "CODEMP")), EmpresaPrimeiroPost,
                                static_cast<int>(frmResumoRegras::InteiroSeAberto(cab, "CODTIPOPER")), tipMov);
    }
    AtualizaItensTrocaTOP();
    if (letra == QLatin1Char('P') && !Confirmando) {
      const int emp = static_cast<int>(frmResumoRegras::InteiroSeAberto(cab, "CODEMP"));
      if ((emp == EmpresaPrimeiroPost && frmResumoRegras::InteiroSeAberto(cab, "ORDEMCARGA") != OrdemCargaPrimeiroPost) ||
          emp != EmpresaPrimeiroPost)
        ValidaPedidoWis();
    }
  }
  // 5. Fiscal coupons only from an order.
  if (EhCupomFiscal() && !AprovandoPedido && tipMov != QLatin1String("Z"))
    frmResumoRegras::Recusa(QStringLiteral("Cupom fiscal só pode ser gerado por pedido de venda"));
  // 6. Company changed: the stock of the items is checked in the new one.
  if (edicao && mudou("CODEMP") && (top("ATUALEST") == QLatin1String("B") || top("ATUALEST") == QLatin1String("R")) &&
      top("VALEST") != QLatin1String("N")) {
    TTovQuery itens(nullptr, &dm->dba);
    itens.SQL = QStringList{QStringLiteral(
        "SELECT SEQUENCIA, CODPROD, CODLOCALORIG, CONTROLE, STATUSLOTE, QTDNEG FROM TGFITE WHERE NUNOTA = :NUNOTA "
        "AND (ATUALESTOQUE = -1 OR (ATUALESTOQUE = 1 AND RESERVA = 'S')) ORDER BY SEQUENCIA")};
    itens.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
    itens.Open();
    for (; !itens.Eof(); itens.Next())
      DmEst().ValidaEstoque(nuNota, static_cast<int>(frmResumoRegras::InteiroSeAberto(itens, "SEQUENCIA")),
                            static_cast<int>(frmResumoRegras::InteiroSeAberto(cab, "CODEMP")), static_cast<int>(frmResumoRegras::InteiroSeAberto(itens, "CODPROD")),
                            static_cast<int>(frmResumoRegras::InteiroSeAberto(itens, "CODLOCALORIG")), conv::TextoSeAberto(itens, "CONTROLE"),
                            conv::TextoSeAberto(itens, "STATUSLOTE"), frmResumoRegras::NumeroSeAberto(itens, "QTDNEG"), false, false);
  }
  // 7. Only the reference the authorisation command kept, and only into
  // the note it was given for (a new note: the one being inserted).
  if (!TextoAutDigital.isEmpty() && (AutDigitalNota == nuNota || (AutDigitalNota <= 0 && insercao)) &&
      conv::TextoSeAberto(cab, "DIGITAL") != TextoAutDigital)
    poe("DIGITAL", TextoAutDigital);
  // 8. Freight entered for several notes.
  {
    const QVariant frete = dm->dba.SelectValue(QStringLiteral("SELECT VLRFRETE FROM TGFFNF WHERE NUNOTA = :NUNOTA"),
                                               {{QStringLiteral("NUNOTA"), db::BoundValue{nuNota}}});
    if (frete.isValid() && qAbs(frete.toDouble() - frmResumoRegras::NumeroSeAberto(cab, "VLRFRETE")) > 0.000001)
      frmResumoRegras::Recusa(QStringLiteral(
          "Valor do frete não pode ser alterado, porque já foi lançado pela opção \"Frete para Multiplas notas\""));
  }
  // 9. Fiscal coupons.
  if (letra == QLatin1Char('V') && top("CUPOMFISCAL") != QLatin1String("S") &&
      conv::TextoSeAberto(cab, "SERIENOTA").trimmed() == QLatin1String("CF"))
    dm->ValidaCupomAposReducaoZ(static_cast<int>(frmResumoRegras::InteiroSeAberto(cab, "CODEMP")));
  if (EhCupomFiscal() && frmResumoRegras::NumeroSeAberto(cab, "VLRDESCTOT") < 0) frmResumoRegras::Recusa(QStringLiteral("Não é permitido desconto negativo."));
  // 10. Project and site.
  if (!frmResumoRegras::SemValor(cab, "CODSITE")) {
    QString rotulo = ParamComerciais.DescrSite.trimmed();
    if (rotulo.isEmpty()) rotulo = QStringLiteral("Site");
    if (frmResumoRegras::SemValor(cab, "CODPROJ")) frmResumoRegras::Recusa(rotulo + QStringLiteral(" não pode ser informado sem projeto."));
    const QVariant achou = dm->dba.SelectValue(
        QStringLiteral("SELECT CODSITE FROM TGFPSI WHERE CODPROJ = :CODPROJ AND CODSITE = :CODSITE AND CODSITE <> 0"),
        {{QStringLiteral("CODPROJ"), db::BoundValue{frmResumoRegras::InteiroSeAberto(cab, "CODPROJ")}},
         {QStringLiteral("CODSITE"), db::BoundValue{frmResumoRegras::InteiroSeAberto(cab, "CODSITE")}}});
    if (!achou.isValid()) frmResumoRegras::Recusa(rotulo + QStringLiteral(" não registrado para este projeto."));
  }
  // 11. Funrural.
  if (top("TEMFUNRURAL") == QLatin1String("N") && (frmResumoRegras::NumeroSeAberto(cab, "VLRINSS") != 0 || frmResumoRegras::NumeroSeAberto(cab, "BASEINSS") != 0))
    frmResumoRegras::Recusa(QStringLiteral("A TOP não permite Funrural/INSS."));
  // 12. Load order.
  if (!frmResumoRegras::SemValor(cab, "ORDEMCARGA")) {
    const QString oc = top("OC");
    if (oc == QLatin1String("P")) frmResumoRegras::Recusa(QStringLiteral("Esta TOP não permite informar Ordem de Carga."));
    if (oc == QLatin1String("E") || oc == QLatin1String("S")) {
      const QString entSai =
          dm->dba
              .SelectValue(
                  QStringLiteral("SELECT ENTSAI FROM TGFORD WHERE ORDEMCARGA = :ORDEMCARGA AND CODEMP = :CODEMP"),
                  {{QStringLiteral("ORDEMCARGA"), db::BoundValue{frmResumoRegras::InteiroSeAberto(cab, "ORDEMCARGA")}},
                   {QStringLiteral("CODEMP"), db::BoundValue{frmResumoRegras::InteiroSeAberto(cab, "CODEMP")}}})
              .toString();
      if (oc == QLatin1String("E") && entSai == QLatin1String("S"))
        frmResumoRegras::Recusa(QStringLiteral("Esta TOP não permite Ordem de Carga de Saída."));
      if (oc == QLatin1String("S") && entSai == QLatin1String("E"))
        frmResumoRegras::Recusa(QStringLiteral("Esta TOP não permite Ordem de Carga de Entradas."));
    }
  }
  // 13. Warehouse transfers.
  if (!frmResumoRegras::SemValor(cab, "NUTRANSF") && !FreteComplementar) ValidaAlteracaoTransfArmazem();
  // 14. WMS: the TOP of a note sent to the WMS stays.
  if (edicao && conv::TextoSeAberto(*queTopAnt, "UTILIZAWMS") != QLatin1String("N") &&
      frmResumoRegras::NotaEnviadaWMS(nuNota, conv::TextoSeAberto(*queTopAnt, "TIPATUALWMS")) && (mudou("CODTIPOPER") || mudou("DHTIPOPER")))
    frmResumoRegras::Recusa(QStringLiteral("A TOP não pode ser alterada em Notas ou Pedidos já enviadas para o WMS."));
  // 15. Pending marks of the items.
  if (edicao && temTOP && top("MARCARNAOPENDENTE") != conv::TextoSeAberto(*queTopAnt, "MARCARNAOPENDENTE"))
    MarcaItensFaturar(nuNota,
                      top("MARCARNAOPENDENTE") != QLatin1String("S") ? QStringLiteral("S") : QStringLiteral("N"));
  // 16. Negotiation types by number of instalments without the types menu.
  if (TiposNegociacaoDesligados()) {
    const QVariant parcelas = dm->dba.SelectValue(
        QStringLiteral("SELECT NROPARCELAS FROM TGFTPV WHERE CODTIPVENDA = :CODTIPVENDA ORDER BY DHALTER DESC"),
        {{QStringLiteral("CODTIPVENDA"), db::BoundValue{frmResumoRegras::InteiroSeAberto(cab, "CODTIPVENDA")}}});
    if (parcelas.isValid() && parcelas.toLongLong() != 0)
      frmResumoRegras::Recusa(QStringLiteral("Tipo de Negociação baseado em nro de parcelas não pode ser usada nesta opção."));
  }
  // 17. The seller of the company.
  if (Param().VendEmp && !frmResumoRegras::Nulo(cab, "CODVEND")) {
    const QVariant v = dm->dba.SelectValue(
        QStringLiteral("SELECT CODVEND FROM TGFVEN WHERE CODVEND = :CODVEND AND (CODEMP = :CODEMP OR "
                       "COALESCE(CODEMP, 0) = 0)"),
        {{QStringLiteral("CODVEND"), db::BoundValue{frmResumoRegras::InteiroSeAberto(cab, "CODVEND")}},
         {QStringLiteral("CODEMP"), db::BoundValue{frmResumoRegras::InteiroSeAberto(cab, "CODEMP")}}});
    if (!v.isValid()) frmResumoRegras::Recusa(QStringLiteral("Vendedor não encontrado p/esta empresa."));
  }
  // 18. The partner's active contact.
  if (!frmResumoRegras::SemValor(cab, "CODCONTATO")) {
    const QVariant c = dm->dba.SelectValue(
        QStringLiteral("SELECT CODCONTATO FROM TGFCTT WHERE CODPARC = :CODPARC AND CODCONTATO = :CODCONTATO "
                       "AND COALESCE(ATIVO, 'S') = 'S'"),
        {{QStringLiteral("CODPARC"), db::BoundValue{frmResumoRegras::InteiroSeAberto(cab, "CODPARC")}},
         {QStringLiteral("CODCONTATO"), db::BoundValue{frmResumoRegras::InteiroSeAberto(cab, "CODCONTATO")}}});
    if (!c.isValid()) frmResumoRegras::Recusa(QStringLiteral("Contato não encontrado p/este parceiro."));
  }
  // 19. A vehicle being added in the vehicle lookup is stored first.
  if (quelTGFVEI && quelTGFVEI->Active() && quelTGFVEI->State() == db::DataSetState::Insert) quelTGFVEI->Post();
  // 20. Sender and receiver.
  if (!frmResumoRegras::SemValor(cab, "CODPARCREMETENTE") && frmResumoRegras::SemValor(cab, "CODPARCDEST"))
    frmResumoRegras::Recusa(QStringLiteral("O Remetente ou o Destinatário não foi informado."));
  // 21. The partner.
  if (!frmResumoRegras::Requisicao(letra) && letra != QLatin1Char('T') && letra != QLatin1Char('Z') && frmResumoRegras::SemValor(cab, "CODPARC"))
    frmResumoRegras::Recusa(QStringLiteral("Parceiro deve ser informado."));
  // 22. Lowest movement date.
  if (DataLimiteInferior.isValid() && !frmResumoRegras::Nulo(cab, "DTMOV") &&
      os::ToQDateTime(cab.FieldByName(QStringLiteral("DTMOV")).AsDateTime()).date() < DataLimiteInferior)
    frmResumoRegras::Recusa(QStringLiteral("Data de movimento inferior ao limite permitido."));
  // 23. Employee company.
  if (edicao && frmResumoRegras::SemValor(cab, "CODEMPFUNC") && !frmResumoRegras::SemValor(cab, "CODFUNC") && top("EMPFUNCDIF") == QLatin1String("N"))
    poe("CODEMPFUNC", frmResumoRegras::InteiroSeAberto(cab, "CODEMP"));
  if (frmResumoRegras::Requisicao(letra) && !frmResumoRegras::SemValor(cab, "CODFUNC")) {
    if (frmResumoRegras::SemValor(cab, "CODEMPFUNC")) frmResumoRegras::Recusa(QStringLiteral("Empresa do Funcionário deve ser informada."));
    ValidaFuncionarioEmpresa();
  }
  // 24. Soft-drink purchase limit.
  if (conv::TextoSeAberto(cab, "APROVADO") == QLatin1String("S")) ValidaLimiteRefrigerante();
  // 25. Dates.
  if (frmResumoRegras::Nulo(cab, "DTNEG")) poe("DTNEG", dataHora(hoje()));
  if (!(conv::TextoSeAberto(cab, "STATUSNOTA") == QLatin1String("L") && top("ALTNFCONF") == QLatin1String("N"))) {
    if (frmResumoRegras::Requisicao(letra) && !frmResumoRegras::Nulo(cab, "DTENTSAI")) poe("DTENTSAI", cab.FieldByName(QStringLiteral("DTNEG")).Value());
    if (frmResumoRegras::Nulo(cab, "DTENTSAI")) poe("DTENTSAI", dataHora(hoje()));
  }
  // 26. and 27.
  auto dia = [&](const char* nome) { return os::DateOf(cab.FieldByName(QLatin1String(nome)).AsDateTime()); };
  if (!frmResumoRegras::Nulo(cab, "DTENTSAI") && !frmResumoRegras::Nulo(cab, "DTNEG") &&
      cab.FieldByName(QStringLiteral("DTENTSAI")).AsDateTime() < cab.FieldByName(QStringLiteral("DTNEG")).AsDateTime())
    frmResumoRegras::Recusa(QStringLiteral("Data de Entrada/Saída deve ser maior ou igual a data de Negociação."));
  if (!frmResumoRegras::Nulo(cab, "DTFATUR") && !frmResumoRegras::Nulo(cab, "DTNEG") && dia("DTFATUR") < dia("DTNEG"))
    frmResumoRegras::Recusa(QStringLiteral("Data de Faturamento deve ser maior ou igual a data de Negociação."));
  // 28.
  if (top("EXIGEDTVAL") == QLatin1String("S") && frmResumoRegras::Nulo(cab, "DTVAL"))
    frmResumoRegras::Recusa(QStringLiteral("A TOP exige que a Data de Validade seja informada."));
  // 29. Contract number.
  if (!frmResumoRegras::SemValor(cab, "NUMCONTRATO") && top("INFCONTRATO") == QLatin1String("N"))
    frmResumoRegras::Recusa(QStringLiteral("A TOP não permite informar o Número do Contrato."));
  if (frmResumoRegras::SemValor(cab, "NUMCONTRATO") && top("INFCONTRATO") == QLatin1String("S"))
    frmResumoRegras::Recusa(QStringLiteral("A TOP exige que o Número do Contrato seja informado."));
  // 30.
  if (frmResumoRegras::Zero(cab, "CODNAT")) frmResumoRegras::Recusa(QStringLiteral("A Natureza deve ser informada."));
  if (frmResumoRegras::Zero(cab, "CODCENCUS")) frmResumoRegras::Recusa(QStringLiteral("O Centro de Resultado deve ser informado."));
  // 31. Fixed assets under the old contract.
  if (edicao && mudou("NUMCONTRATO") && !frmResumoRegras::Nulo(*queTopAnt, "NUMCONTRATO")) {
    const qint64 antigo = frmResumoRegras::InteiroSeAberto(*queTopAnt, "NUMCONTRATO");
    const QVariant bens = dm->dba.SelectValue(
        QStringLiteral("SELECT COUNT(*) FROM TCIBEM WHERE NUMCONTRATO = :NUMCONTRATO AND (NUNOTA = :NUNOTA OR "
                       "NUNOTABAIXA = :NUNOTA OR NUNOTASAIDA = :NUNOTA OR NUNOTADEV = :NUNOTA)"),
        {{QStringLiteral("NUMCONTRATO"), db::BoundValue{antigo}}, {QStringLiteral("NUNOTA"), db::BoundValue{nuNota}}});
    if (bens.toLongLong() > 0)
      frmResumoRegras::Recusa(QStringLiteral("O número do contrato não pode ser alterado.\n\rExistem Bens registrados para esta nota no "
                            "contrato: ") +
             QString::number(antigo));
  }
  // 32. and 33.
  if (!frmResumoRegras::SemValor(cab, "ORDEMCARGA") && frmResumoRegras::Zero(cab, "SEQCARGA")) poe("SEQCARGA", QVariant());
  if (frmResumoRegras::SemValor(cab, "CODEMPNEGOC")) poe("CODEMPNEGOC", frmResumoRegras::InteiroSeAberto(cab, "CODEMP"));
  // 34. Transfers between companies.
  if (letra == QLatin1Char('T') && !Param().UtilizaLocal && !ParamComerciais.UtilizaControle &&
      frmResumoRegras::InteiroSeAberto(cab, "CODEMPNEGOC") == frmResumoRegras::InteiroSeAberto(cab, "CODEMP"))
    frmResumoRegras::Recusa(QStringLiteral("Empresa de destino deve ser diferente da empresa de origem."));
  // 35. ICMS classification.
  if (top("CLASSIFICMS") == QLatin1String("A")) {
    const QString classifParc =
        dm->dba
            .SelectValue(QStringLiteral("SELECT CLASSIFICMS FROM TGFPAR WHERE CODPARC = :CODPARC"),
                         {{QStringLiteral("CODPARC"), db::BoundValue{frmResumoRegras::InteiroSeAberto(cab, "CODPARC")}}})
            .toString();
    if (classifParc == QLatin1String("T"))
      frmResumoRegras::Recusa(
          QStringLiteral("A Classificação de ICMS da TOP está marcada para \"Usar a do Parceiro\"\nA Classificação "
                         "de ICMS do PARCEIRO está marcada para \"Usar a da Top\"\nEsta combinação não é "
                         "permitida."));
  }
  // 36.
  ValidaBonificacao();
  // 37. and 38.
  if (letra == QLatin1Char('T')) {
    poe("CODTIPVENDA", 0);
    poe("DHTIPVENDA", QVariant(QDateTime(QDate(1998, 1, 1), QTime(0, 0))));
  }
  if (frmResumoRegras::Nulo(cab, "NUMNOTA")) poe("NUMNOTA", 0);
  // 39. TOPs that are not complements.
  if (top("COMPLEMENTO") != QLatin1String("S") && top("COMPLEMENTO") != QLatin1String("A")) {
    if (letra == QLatin1Char('D') || letra == QLatin1Char('P') || letra == QLatin1Char('V')) {
      const QString grupoTipo =
          dm->dba
              .SelectValue(QStringLiteral("SELECT CAST(GRUPOAUTOR AS VARCHAR(20)) FROM TGFTPV WHERE CODTIPVENDA = "
                                          ":CODTIPVENDA ORDER BY DHALTER DESC"),
                           {{QStringLiteral("CODTIPVENDA"), db::BoundValue{frmResumoRegras::InteiroSeAberto(cab, "CODTIPVENDA")}}})
              .toString()
              .trimmed();
      if (!grupoTipo.isEmpty()) {
        const QString gruposParc =
            dm->dba
                .SelectValue(QStringLiteral("SELECT GRUPOAUTOR FROM TGFPAR WHERE CODPARC = :CODPARC"),
                             {{QStringLiteral("CODPARC"), db::BoundValue{frmResumoRegras::InteiroSeAberto(cab, "CODPARC")}}})
                .toString();
        if (!TdmNumeracaoMotor::GrupoAutorizado(grupoTipo, gruposParc) && (letra == QLatin1Char('D') || !ToleraGrupoAutor))
          frmResumoRegras::Recusa(QStringLiteral("Tipo de negociação não autorizado para este cliente!! Ver Grupo autorização."));
      }
    }
    if (conv::TextoSeAberto(cab, "STATUSNOTA") == QLatin1String("L") && Param().ValNotaConf) {
      ValidaValorMinimo();
      ValidaLucroMinimo();
      ValidaMargemMinima();
      ValidaDescontoNota();
    }
    ValidaValorMaximo();
    if (!frmResumoRegras::SemValor(cab, "CODPARCTRANSP")) {
      const QVariant t = dm->dba.SelectValue(
          QStringLiteral("SELECT CODPARC FROM TGFPAR WHERE CODPARC = :CODPARC AND TRANSPORTADORA = 'S'"),
          {{QStringLiteral("CODPARC"), db::BoundValue{frmResumoRegras::InteiroSeAberto(cab, "CODPARCTRANSP")}}});
      if (!t.isValid()) frmResumoRegras::Recusa(QStringLiteral("Parceiro usado para transportadora inválido."));
    }
    if (!AceitarVlrMeIcm && !DigitandoDesconto && frmResumoRegras::NumeroSeAberto(cab, "BASEICMS") > frmResumoRegras::NumeroSeAberto(cab, "VLRNOTA") &&
        frmResumoRegras::NumeroSeAberto(cab, "BASEICMS") != 0 && conv::TextoSeAberto(cab, "ISSRETIDO") == QLatin1String("N")) {
      MostraMensagemF12(QStringLiteral("Total da nota MENOR que a base de ICMS."));
      throw EAbort();
    }
    if (top("VALIDAATRASO") == QLatin1String("V") && !CancelandoCabecalho) ValidaAtraso(false);
  }
  // 40. Restrictions of the TOP.
  if (temTOP && !CancelandoCabecalho)
    DmRestTOP().ValidaRestricoesTOP(static_cast<int>(frmResumoRegras::InteiroSeAberto(cab, "CODTIPOPER")), frmResumoRegras::InteiroSeAberto(cab, "CODPARC"),
                                    static_cast<int>(frmResumoRegras::InteiroSeAberto(cab, "CODTIPVENDA")),
                                    static_cast<int>(frmResumoRegras::InteiroSeAberto(cab, "CODEMP")), static_cast<int>(frmResumoRegras::InteiroSeAberto(cab, "CODVEND")),
                                    dm->CodUsuLogado, conv::TextoSeAberto(cab, "SERIENOTA"));
  // 41. Pending.
  if (letra == QLatin1Char('T'))
    poe("PENDENTE", QStringLiteral("N"));
  else if (conv::TextoSeAberto(cab, "STATUSNOTA") != QLatin1String("L") && !top("PENDENTE").isEmpty() &&
           top("PENDENTE") != conv::TextoSeAberto(cab, "PENDENTE"))
    poe("PENDENTE", top("PENDENTE"));
  // 42.
  ValidaNumeroNota();
  // 43. The note's NUNOTA, in the post's transaction.
  if (insercao) {
    if (!dm->dba.InTransaction()) TransacaoDoPost = dm->dba.StartTransaction();
    const qint64 novo = dm->PegaCodigo(QStringLiteral("TGFCAB"), QStringLiteral("NUNOTA"), 0, 1);
    poe("NUNOTA", novo);
    NuNotaLembrado = novo;
    NotaNova = true;
  } else if (edicao) {
    NotaNova = false;
    NuNotaLembrado = -1;
    const db::DataSetEvent depoisCancelar = cab.AfterCancel;
    try {
      cab.AfterCancel = nullptr;
      VerificaNotaConfirmada(cab);
      cab.AfterCancel = depoisCancelar;
    } catch (...) {
      cab.AfterCancel = depoisCancelar;
      ReabreCabecalho();
      throw;
    }
  }
  const qint64 nuNotaAtual = NuNota();
  // A stored fiscal coupon whose TOP changed.
  if (edicao && EhCupomFiscal()) ValidaItensTOPCupom();
  // 44. and 45.
  if (EhCupomFiscal()) ValidaCupomItens();
  if (frmResumoRegras::SemValor(cab, "CODCENCUS")) SugereCentroResultado();
  // 46. Royalties of transgenic seed.
  if (edicao && top("ATUALTRANSG").trimmed() == QLatin1String("-1")) {
    TTovQuery roy(nullptr, &dm->dba);
    roy.SQL = QStringList{QStringLiteral(
        "SELECT GTM.QTDROYALT, GTM.PERCROYALT, GTM.PERCROYALTND, GTM.DECLARADO, ITE.VLRUNIT FROM TGAGTM GTM "
        "JOIN TGFITE ITE ON ITE.NUNOTA = GTM.NUNOTA AND ITE.SEQUENCIA = GTM.SEQUENCIA WHERE GTM.NUNOTA = :NUNOTA")};
    roy.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNotaAtual);
    roy.Open();
    num::Decimal soma;
    for (; !roy.Eof(); roy.Next()) {
      const double perc =
          conv::TextoSeAberto(roy, "DECLARADO") == QLatin1String("S") ? frmResumoRegras::NumeroSeAberto(roy, "PERCROYALT") : frmResumoRegras::NumeroSeAberto(roy, "PERCROYALTND");
      // Each item's royalty rounded to the cent, halves away from zero.
      soma += num::Dec(frmResumoRegras::NumeroSeAberto(roy, "QTDROYALT"))
                  .Vezes(num::Dec(frmResumoRegras::NumeroSeAberto(roy, "VLRUNIT")))
                  .Percentual(num::Dec(perc))
                  .ArredondaLonge(2);
    }
    poe("VLRROYALT", soma.Valor());
  }
  // 47. The change stamp.
  CabecalhoModificado = cab.Modified();
  if (CabecalhoModificado) {
    poe("DTALTER", dataHora(dm->DataHoraServidor()));
    poe("CODUSU", dm->CodUsuLogado);
    if (dm->BancoOracle && edicao && TOPMudouEstoque() && !NotaSemItens() && !dm->dba.InTransaction())
      TransacaoDoPost = dm->dba.StartTransaction();
  }
  // 48. Storage contracts.
  if (temTOP && letra != QLatin1Char('Z') && !TOPsContratoArmazem.isEmpty() &&
      TOPsContratoArmazem.split(QLatin1Char(','), Qt::SkipEmptyParts)
          .contains(QString::number(frmResumoRegras::InteiroSeAberto(cab, "CODTIPOPER")))) {
    if (frmResumoRegras::SemValor(cab, "NUMCONTRATO")) frmResumoRegras::Recusa(QStringLiteral("Número do contrato deve ser informado."));
    if (frmResumoRegras::SemValor(cab, "CODPARCDEST")) frmResumoRegras::Recusa(QStringLiteral("Parceiro Destino deve ser informado."));
  }
  // 49. and 50.
  if (edicao) {
    if (mudou("CODTIPOPER") || mudou("DHTIPOPER") || mudou("CODTIPVENDA") || mudou("DHTIPVENDA"))
      RemoveLiberacoesDescontoItens();
    if (conv::TextoSeAberto(cab, "STATUSNOTA") == QLatin1String("L")) AtualizaBensNota();
    if (mudou("VLRFRETE")) AtualizaFreteOrdemCarga();
  }
  AtualizaOrdemCarga();
  // 51. The margin panel reads the note again after the post.
  if (Param().ExibRentNotaCac && queRentabilidade && queRentabilidade->Active()) queRentabilidade->Close();
  // 52. The time of entry or exit on its date.
  if (!frmResumoRegras::Nulo(cab, "DTENTSAI") && conv::CampoSeAberto(cab, "HRENTSAI")) {
    const QDate d = os::ToQDateTime(cab.FieldByName(QStringLiteral("DTENTSAI")).AsDateTime()).date();
    const QTime h = frmResumoRegras::Nulo(cab, "HRENTSAI")
                        ? QTime(0, 0)
                        : os::ToQDateTime(cab.FieldByName(QStringLiteral("HRENTSAI")).AsDateTime()).time();
    poe("HRENTSAI", QVariant(QDateTime(d, QTime(h.hour(), h.minute(), h.second()))));
  }
  // 53. Protective equipment of a requisition.
  if (frmResumoRegras::Requisicao(letra) && edicao && (mudou("CODEMPFUNC") || mudou("CODFUNC") || mudou("CODCENCUS")))
    DmEst().ValidaEPIRequisicao(nuNotaAtual, static_cast<int>(frmResumoRegras::InteiroSeAberto(cab, "CODEMPFUNC")), top("ATUALEST"),
                                static_cast<int>(frmResumoRegras::InteiroSeAberto(cab, "CODCENCUS")), static_cast<int>(frmResumoRegras::InteiroSeAberto(cab, "CODFUNC")));
  // 54. and 55.
  if (top("SOLCOMPRA") == QLatin1String("N") && !frmResumoRegras::SemValor(cab, "CODUSUCOMPRADOR"))
    frmResumoRegras::Recusa(
        QStringLiteral("Cód. Usuário Comprador não pode ser informado porque o campo \n\r\"Gerar Solicitação de "
                       "Compra na Confirmação\" no cadastro da TOP não está marcado."));
  if (frmResumoRegras::NumeroSeAberto(cab, "VLRNOTA") < 0 && temTOP && frmResumoRegras::InteiroSeAberto(*queTOP, "ATUALFIN") != 0)
    frmResumoRegras::Recusa(QStringLiteral("Nota/Pedido com financeiro não pode ter valor negativo."));
  // Item discounts after a TOP or negotiation change; freight already
  // billed or calculated for a load order stays.
  if (edicao) {
    RevalidaDescontoItensTPV();
    ValidaFreteNotaGerado();
  }
  ValidaFreteOrdemCarga();
  // 56.
  ValidaPedidoFrete(false);
  // 57. Company and negotiation type against items and promotions.
  if (Param().VordaLine && edicao) {
    if (mudou("CODEMP"))
      for (TfrmNotaItens* i : {ItensProdutos, ItensServicos, ItensMateriasPrimas})
        if (i && !i->EstaVazio())
          frmResumoRegras::Recusa(QStringLiteral("Empresa não pode ser trocada porque já existe item informado."));
    if (mudou("CODTIPVENDA"))
      CriarDmDesconto().ValidaTrocaTipoNegociacao(
          tipMov, static_cast<int>(frmResumoRegras::InteiroSeAberto(cab, "CODEMP")), cab.FieldByName(QStringLiteral("DTNEG")).AsDateTime(),
          static_cast<int>(frmResumoRegras::InteiroSeAberto(*queTopAnt, "CODTIPVENDA")), static_cast<int>(frmResumoRegras::InteiroSeAberto(cab, "CODTIPVENDA")));
  }
  // 58. Vehicle plate.
  {
    const QString placa = conv::TextoSeAberto(cab, "PLACA").trimmed();
    if (!placa.isEmpty() && (placa.size() <= 5 || placa.contains(QLatin1Char(' '))))
      frmResumoRegras::Recusa(QStringLiteral("Placa do veículo está inválida."));
  }
  // 59. and 60.
  ValidaCamposGas();
  ValidaDadosServicosPublicos();
  ValidaModeloDocumento(false);
  // 61. Indexed notes.
  if (top("TEMINDEX") == QLatin1String("S")) {
    if (frmResumoRegras::SemValor(cab, "CODMOEDA"))
      frmResumoRegras::Recusa(QStringLiteral("Em Pedidos/Notas que utilizam indexação é obrigatório informar a Moeda utilizada."));
    if (frmResumoRegras::NumeroSeAberto(cab, "VLRMOEDA") == 0)
      frmResumoRegras::Recusa(
          QStringLiteral("Em Pedidos/Notas que utilizam indexação é obrigatório informar o valor da Moeda utilizada."));
  }
  // 62. Automatic numbering, inside a transaction (the engine locks the
  // counter).
  if (top("BASENUMERACAO") == QLatin1String("A") && frmResumoRegras::InteiroSeAberto(cab, "NUMNOTA") == 0) {
    if (!dm->dba.InTransaction()) TransacaoDoPost = dm->dba.StartTransaction();
    const qint64 numero = DmNumeracao().ProximoNumeroNota(
        0, top("BASENUMERACAO"), top("TIPONUMERACAO"), QString::number(frmResumoRegras::InteiroSeAberto(cab, "CODTIPOPER")), top("VALIDADATA"),
        conv::TextoSeAberto(cab, "SERIENOTA"), static_cast<int>(frmResumoRegras::InteiroSeAberto(cab, "CODEMP")),
        static_cast<int>(frmResumoRegras::InteiroSeAberto(*queTOP, "CODMODNF")), static_cast<int>(frmResumoRegras::InteiroSeAberto(cab, "CODPARC")),
        static_cast<int>(frmResumoRegras::InteiroSeAberto(*queTOP, "CODMODDOC")), cab.FieldByName(QStringLiteral("DTNEG")).AsDateTime());
    poe("NUMNOTA", numero);
  }
  // 63. and 64.
  if (!frmResumoRegras::Nulo(cab, "SERIENOTA") && conv::TextoSeAberto(cab, "SERIENOTA").trimmed().isEmpty()) poe("SERIENOTA", QVariant());
  if (top("GERARTAGJNFE") == QLatin1String("N") && !frmResumoRegras::Nulo(cab, "TIPOPTAGJNFE")) poe("TIPOPTAGJNFE", QVariant());
  // 65. Obligatory lines of the header inspector.
  if (dbiCab) {
    for (TDBLine* l : dbiCab->Lines().PorOrdem()) {
      if (!l->Obrigatorio) continue;
      db::Field* f = l->Campo();
      if (!f || f->AsString().trimmed().isEmpty())
        frmResumoRegras::Recusa(QStringLiteral("Campo Obrigatório \"") + l->Rotulo() + QStringLiteral("\" não preenchido"));
    }
  }
}

void TfrmResumo::ValidaNumeroNota() {
  TDmTSI* dm = Dm();
  const QString valNum = queTOP->Active() && !queTOP->IsEmpty() ? conv::TextoSeAberto(*queTOP, "VALNUM").trimmed() : QString();
  const qint64 numNota = frmResumoRegras::InteiroSeAberto(*queTGFCAB, "NUMNOTA");
  if (!dm || numNota == 0 || valNum.isEmpty() || valNum == QLatin1String("N")) return;
  const QString tipMov = conv::TextoSeAberto(*queTGFCAB, "TIPMOV");
  const bool mesmoTipo = QStringLiteral("125SU").contains(valNum);
  const QString serie = conv::TextoSeAberto(*queTGFCAB, "SERIENOTA").trimmed();
  const bool porSerie = QStringLiteral("13ES").contains(valNum) && !serie.isEmpty();
  const QVariant dtNeg = dm->dba.SelectValue(
      QStringLiteral("SELECT DTNEG FROM TGFCAB WHERE NUMNOTA = :NUMNOTA AND NUNOTA <> :NUNOTA AND TIPMOV IN "
                     "(:TIPMOV1, :TIPMOV2) AND ((:CODPARC = 0) OR (CODPARC = :CODPARC)) AND ((:SERIE = CAST('*' AS "
                     "VARCHAR(2))) OR (SERIENOTA = :SERIE))"),
      {{QStringLiteral("NUMNOTA"), db::BoundValue{numNota}},
       {QStringLiteral("NUNOTA"), db::BoundValue{NuNota()}},
       {QStringLiteral("TIPMOV1"), db::BoundValue{mesmoTipo ? tipMov : QStringLiteral("C")}},
       {QStringLiteral("TIPMOV2"), db::BoundValue{mesmoTipo ? tipMov : QStringLiteral("E")}},
       {QStringLiteral("CODPARC"),
        db::BoundValue{valNum == QLatin1String("5") ? qint64(0) : frmResumoRegras::InteiroSeAberto(*queTGFCAB, "CODPARC")}},
       {QStringLiteral("SERIE"), db::BoundValue{porSerie ? serie : QStringLiteral("*")}}});
  if (!dtNeg.isValid() || dtNeg.isNull()) return;
  const QDateTime quando = dtNeg.toDateTime();
  if (!quando.isValid() || quando.date() <= QDate(1899, 12, 30)) return;
  const QString texto = QStringLiteral("Já existe uma nota com este número lançada no dia %1.")
                            .arg(quando.date().toString(QStringLiteral("dd/MM/yyyy")));
  // Modes 1, 2 and 4 refuse the number; 3 and the others only warn.
  if (QStringLiteral("124").contains(valNum)) throw Exception(texto);
  ui::ShowMessage(texto);
}

void TfrmResumo::SugereCentroResultado() {
  TDmTSI* dm = Dm();
  db::Field* cencus = conv::CampoSeAberto(*queTGFCAB, "CODCENCUS");
  // Empty is no centre or centre 0 (the new header's default).
  if (!dm || !cencus || (!cencus->IsNull() && cencus->AsInteger() != 0)) return;
  QVariant sugerido;
  if (frmResumoRegras::Requisicao(Letra()) && !frmResumoRegras::SemValor(*queTGFCAB, "CODFUNC"))
    sugerido = dm->dba.SelectValue(
        QStringLiteral("SELECT DEP.CODCENCUS FROM TFPFUN FUN JOIN TFPDEP DEP ON DEP.CODDEP = FUN.CODDEP "
                       "WHERE FUN.CODEMP = :CODEMP AND FUN.CODFUNC = :CODFUNC AND COALESCE(FUN.SITUACAO, 1) = 1"),
        {{QStringLiteral("CODEMP"), db::BoundValue{frmResumoRegras::InteiroSeAberto(*queTGFCAB, "CODEMPFUNC")}},
         {QStringLiteral("CODFUNC"), db::BoundValue{frmResumoRegras::InteiroSeAberto(*queTGFCAB, "CODFUNC")}}});
  if (sugerido.isNull() || sugerido.toLongLong() == 0)
    sugerido = dm->dba.SelectValue(QStringLiteral("SELECT CODCENCUSPAD FROM TGFVEN WHERE CODVEND = :CODVEND"),
                                   {{QStringLiteral("CODVEND"), db::BoundValue{frmResumoRegras::InteiroSeAberto(*queTGFCAB, "CODVEND")}}});
  if (sugerido.isNull() || sugerido.toLongLong() == 0)
    sugerido = dm->dba.SelectValue(QStringLiteral("SELECT CODCENCUSPAD FROM TSIUSU WHERE CODUSU = :CODUSU"),
                                   {{QStringLiteral("CODUSU"), db::BoundValue{dm->CodUsuLogado}}});
  if (sugerido.isNull() || sugerido.toLongLong() == 0) return;
  if (cencus->IsNull() || cencus->AsInteger() != sugerido.toLongLong()) cencus->SetAsInteger(sugerido.toLongLong());
}

void TfrmResumo::ValidaAlteracaoTransfArmazem() {
  const QSet<QString> permitidos{QStringLiteral("NUMNOTA"), QStringLiteral("OBSERVACAO")};
  if (CamposAlterados.size() <= 2) {
    bool ok = true;
    for (const QString& c : CamposAlterados) ok = ok && permitidos.contains(c);
    if (CamposAlterados.size() < 2 || CamposAlterados.at(0) != CamposAlterados.at(1)) {
      if (ok) return;
    }
  }
  throw Exception(QStringLiteral(
      "Só é permitido alterar os campos Número Nota e Observação\r\nem nota de transferência do armazém."));
}

