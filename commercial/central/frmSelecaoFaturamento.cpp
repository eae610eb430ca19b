// Invoicing of the marked rows of a selection hub: the checks before
// billing, the grouping (one note for all, or one per order), the calls into
// the billing module, the approval reset and the message to the central.
#include <QPushButton>
#include <cmath>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/conversoes.h"
#include "base/servicos/IDmAdmPedidos.h"
#include "base/servicos/IDmNFE.h"
#include "commercial/notes/ports/pontoVendaFiscal.h"
#include "base/servicos/IFrmConferencia.h"
#include "commercial/notes/ports/armazemNota.h"
#include "base/servicos/IFilDatSaldoEst.h"
#include "base/servicos/IFrmPrepNota.h"
#include "commercial/central/frmFatMultiplos.h"
#include "commercial/central/frmSelecao.h"
#include "commercial/central/frmSelecaoConta.h"
#include "commercial/notes/dmNumeracao.h"
#include "commercial/notes/dmFaturamento.h"
#include "pricing/paramComerciais.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Mensagens.h"

namespace {
namespace frmSelecaoFaturamento {

// Enables the hub's controls again and clears the marks whatever happens.
struct Restaura {
  TfrmSelecao& s;
  // The destructor also runs when an exception leaves btnFaturarClick, so a refused or cancelled
  // run never leaves the form or its button disabled.
  ~Restaura() {
    s.mnuDesmarcarTodosClick();
    s.btnFaturar->setEnabled(true);
    s.setEnabled(true);
  }
};

// Reduces two columns to one S/N flag so that MontaListaFaturamento can compare rows. ATUALFIN 1
// or -1 with TIPATUALFIN "P" gives S; ATUALFIN 0 or null gives N whatever the type, and so does 1
// with "R".
QString ProvisaoFinanceira(const QVariant& atualFin, const QVariant& tipAtualFin) {
  return atualFin.toInt() != 0 && tipAtualFin.toString().trimmed() == QLatin1String("P") ? QStringLiteral("S")
                                                                                           : QStringLiteral("N");
}

}  // namespace frmSelecaoFaturamento
}  // namespace

// No dialog opens here: the answer is just the flag held by the data module. PedeDataFaturamento
// uses it to let a refused date through.
bool TfrmSelecao::SenhaGerente() {
  // The manager's password dialog belongs to the rights subsystem; a user
  // without the stock manager's letter is refused here.
  return dm_.GerenteCentral;
}

// Entry point of the button. The DAV checks come first and may throw, then the date is asked when
// the settings call for it, and FaturarEAbrir does the billing and shows the result.
void TfrmSelecao::btnFaturarClick() {
  // A DAV is invoiced only once printed, and never when it became a coupon.
  if (TemDados(queSel) && conv::TextoSeAberto(*queSel, "BASENUMERACAO") == QLatin1String("A")) {
    // NUMCOO is read from TGFCAB at the moment of the click, so a DAV printed after the list was
    // opened is accepted without refreshing the grid.
    const qint64 numCoo = dm_.dba
                              .SelectValue(QStringLiteral("SELECT NUMCOO FROM TGFCAB WHERE NUNOTA = :NUNOTA"),
                                           conv::Nota(conv::Inteiro(*queSel, "NUNOTA")))
                              .toLongLong();
    // The printing is demanded only when ImpAutCFDav is above zero. With NUMCOO 0 and ImpAutCFDav
    // 0 the DAV goes on to the next check.
    if (numCoo == 0 && RegistroDmPAF::Instancia().ImpAutCFDav() > 0)
      throw Exception(QStringLiteral("So é permitido o faturamento após a impressão do DAV na impressora fiscal."));
    // Any coupon number on the row stops the billing, whether or not the DAV was printed. The
    // message carries that number so the user can find the coupon.
    if (conv::InteiroOpcional(*queSel, "NUMCF") != 0)
      throw Exception(QStringLiteral("Esse DAV está vinculado ao cupom fiscal nro: ") +
                      QString::number(conv::InteiroOpcional(*queSel, "NUMCF")) + QLatin1Char('\r') +
                      QStringLiteral("Por determinação da SEFAZ a reutilização é PROIBIDA.") + QLatin1Char('\r') +
                      QStringLiteral("Você pode duplicar o mesmo para gerar um novo DAV."));
  }
  btnFaturar->setEnabled(false);
  // Created after the DAV checks, so a DAV refusal keeps the user's marks; from here on every way
  // out, the early return for an empty list included, clears them.
  frmSelecaoFaturamento::Restaura restaura{*this};
  if (!TemDados(queSel)) return;
  // Zero stands for "no date chosen" and is handed on as it is when the question is not asked.
  TDateTime data = 0;
  if ((Letra == QLatin1Char('P') && ParamComerciais.DtCalcVenc != 0) || Letra == QLatin1Char('O'))
    data = PedeDataFaturamento(btnFaturar->objectName());
  FaturarEAbrir(false, false, data);
}

// Returns the billing date, or 0 when none is to be asked or the dialog left it empty. It loops
// until the date is accepted or overridden, and throws on cancel, so a caller never goes on after
// a cancelled question.
TDateTime TfrmSelecao::PedeDataFaturamento(const QString& chamador) {
  // Any caller other than "btnFaturamento" gets the question; that one gets it only when
  // DtCalcVenc is set or the hub's letter is O.
  const bool pede = chamador != QLatin1String("btnFaturamento") || ParamComerciais.DtCalcVenc != 0 ||
                    Letra == QLatin1Char('O');
  if (!pede) return 0;
  // Gives the stored default sales date, or 0 when the option is off, the generated letter is not
  // V or the row holds no value. The result is kept in anterior, both to start the dialog and to
  // detect a change afterwards.
  auto padrao = [this]() -> TDateTime {
    if (!DataVndPadrao || LetraGerada != QLatin1Char('V')) return 0;
    const QVariant v = dm_.dba.SelectValue(
        QStringLiteral("SELECT DATA FROM TSIPAR WHERE CHAVE = 'DATAVNDPADRAO' AND CODUSU = 0"));
    return v.isNull() ? 0 : os::FromQDateTime(v.toDateTime());
  };
  const TDateTime anterior = padrao();
  TDateTime data = 0;
  for (;;) {
    // Each round starts again from the stored default, so a date that was just refused is not
    // offered back.
    data = anterior;
    // DialogoData, when set, replaces the usual dialog and reports cancel by returning false.
    // Without it the comma expression stores the answer of PerguntaData and always yields true.
    const bool ok = DialogoData ? DialogoData(data)
                                : (data = RegistroFilDatSaldoEst::Instancia().PerguntaData(data), true);
    if (!ok) throw Exception(QStringLiteral("Cancelado pelo usuário."));
    // The server's date is read again in each round, so a question left open past midnight is
    // still judged against the right day.
    const TDateTime servidor = dm_.DataServidor();
    TDateTime maxDt = 0;
    // Whole days are compared, so an earlier hour of today is not a past date: 45000.75 against
    // 45000.90 skips the query, while 44999.90 runs it. Only sales notes need the latest billing
    // date.
    if (data != 0 && std::floor(data) < std::floor(servidor) && LetraGerada == QLatin1Char('V')) {
      // Adding 0.99999 to the whole day moves the limit to its last second, so notes billed on the
      // chosen day do not count. For 45000.5 the bound is 45000.99999, and only notes from day
      // 45001 on are found.
      const QVariant v = dm_.dba.SelectValue(
          QStringLiteral("SELECT MAX(DTFATUR) FROM TGFCAB WHERE TIPMOV IN ('V', 'D') AND DTFATUR > :DTFAT"),
          {{QStringLiteral("DTFAT"), conv::DataHora(std::floor(data) + 0.99999)}});
      maxDt = v.isNull() ? 0 : os::FromQDateTime(v.toDateTime());
    }
    const QString recusa = selecao::ValidaDataFaturamento(data, servidor, Letra, LetraGerada, maxDt);
    // An empty text means the date is accepted. A refused date still passes when FatRetro is on
    // and the user has the manager's flag; otherwise the reason is shown and the question comes
    // again.
    if (recusa.isEmpty() || (ParamComerciais.FatRetro && SenhaGerente())) break;
    ui::ShowMessage(recusa);
  }
  // The chosen date becomes the default sales date: one bound update of the
  // general row; a failure is shown (the invoicing goes on with the date).
  if (DataVndPadrao && LetraGerada == QLatin1Char('V') && data != anterior) {
    try {
      // A date of 0 is bound as a null of type DateTime, which empties the stored default instead
      // of writing day zero into it.
      dm_.dba.ExecSQL(QStringLiteral("UPDATE TSIPAR SET DATA = :DATA WHERE CHAVE = 'DATAVNDPADRAO' AND CODUSU = 0"),
                      {{QStringLiteral("DATA"), data == 0 ? db::BoundValue{QVariant(), db::FieldType::DateTime}
                                                          : conv::DataHora(data)}});
    } catch (const std::exception& e) {
      ui::ShowMessage(QString::fromUtf8(e.what()));
    }
  }
  return data;
}

// Bills and then decides where the new note is shown. Nothing is shown for a result of 0, which is
// also what the billing methods return after they have displayed the note's summary themselves.
void TfrmSelecao::FaturarEAbrir(bool dialogoDestino, bool lote, TDateTime data) {
  const qint64 nova = Faturar(false, dialogoDestino, lote, data);
  if (nova <= 0) return;
  // The type is read from the stored note, not taken from LetraGerada, because the destination TOP
  // settles what was really generated.
  const QString tipMov =
      dm_.dba.SelectValue(QStringLiteral("SELECT TIPMOV FROM TGFCAB WHERE NUNOTA = :NUNOTA"), conv::Nota(nova))
          .toString()
          .trimmed();
  // An empty TIPMOV gives a null QChar, since at(0) on an empty string is not allowed.
  const QChar letra = tipMov.isEmpty() ? QChar() : tipMov.at(0);
  const bool armazem = dm_.ChavesDV.Modulos.Armazem;
  // Three outcomes: the same letter opens the note in this hub through its Tag, another letter of
  // the same group opens it in that letter's central, and anything else only gets a message with
  // the number and type.
  if (letra == Letra)
    ui::EnviaMensagem(dono_, ui::MSG_MOSTRA_NOTA_GERADA, Tag, nova, this);
  else if (selecao::GrupoTipMov(letra, armazem) == selecao::GrupoTipMov(Letra, armazem))
    ui::EnviaMensagem(dono_, ui::MSG_MOSTRA_NOTA_GERADA, selecao::CodigoCentral(letra, armazem), nova, this);
  else
    ui::ShowMessage(QStringLiteral("Número Único gerado: ") + QString::number(nova) +
                    QStringLiteral(" Tipo de Movimento: ") + tipMov + QLatin1Char('.'));
}

// Runs the whole billing of the marked rows: checks, special lists, the question of grouping, the
// billing calls and the final clean-up. It returns the number of the last note generated, or 0
// when there is none or its summary was already shown. Exceptions pass through; the local guards
// restore the shared state on the way out.
qint64 TfrmSelecao::Faturar(bool confirmar, bool dialogoDestino, bool lote, TDateTime data) {
  // MontaListaFaturamento only ever turns this flag on, so it has to be cleared here or a former
  // run would force the partners dialog on this one.
  diferentesParceiros_ = false;
  // The shared billing module, made on first use; each run reads its
  // options again.
  TdmFaturamento& fat = DmFaturamento(dm_);
  fat.CarregaParametros();
  // The billing module outlives this form's runs. A company left in this field would limit the
  // next billing to that company's items, so it starts and ends at 0.
  fat.CodEmpFaturamento = 0;
  // The shared billing module keeps no company filter after this run,
  // whatever happens.
  struct LimpaEmpresa {
    TdmFaturamento& f;
    ~LimpaEmpresa() { f.CodEmpFaturamento = 0; }
  } limpaEmpresa{fat};
  // The form is blocked so that the marks and the list cannot change while the row indexes
  // collected below are in use.
  setEnabled(false);
  struct Habilita {
    QWidget* w;
    ~Habilita() { w->setEnabled(true); }
  } habilita{this};
  // The accounts chosen for this run serve no other.
  struct LimpaContas {
    TdmFaturamento& f;
    ~LimpaContas() { f.ContaTitulos500 = f.ContaTitulos999 = 0; }
  } limpaContas{fat};
  const QList<int> linhas = LinhasOperacao();
  if (linhas.isEmpty()) return 0;
  const bool varias = linhas.size() > 1;
  QList<qint64> notas;
  // The order numbers are taken once, in the same order as linhas; the queries work on these
  // numbers while the grid values are read by row index.
  for (int l : linhas) notas << NuNotaDaLinha(l);
  // Makes the first order of this run ask for the accounts again; FaturaNota then reuses the
  // answer for the others.
  contasEscolhidas_ = false;
  // Runs before anything is billed, so a row that fails these checks stops the whole run with no
  // note generated.
  VerificaPreFaturamento(linhas);

  // The warehouse must have released the orders it handles.
  bool wms = false;
  // The first marked row decides whether the warehouse checks run; once they do, they go through
  // every marked row.
  const QString usaWMS = ValorDaLinha(linhas.first(), "UTILIZAWMS").toString().trimmed();
  if (WMSAtivo && !usaWMS.isEmpty() && usaWMS != QLatin1String("N")) {
    TdmWMS& w = RegistroDmWMS::Instancia();
    for (int l : linhas) {
      const QString tipo = ValorDaLinha(l, "TIPATUALWMS").toString().trimmed();
      if (w.NotaEnviadaWMS(NuNotaDaLinha(l), tipo)) w.ValidaLiberacaoWMS(NuNotaDaLinha(l), QString(Letra), tipo);
      if (tipo == QLatin1String("B") &&
          w.EmpresaUtilizaWMS(static_cast<int>(ValorDaLinha(l, "CODEMP").toLongLong())))
        VerificaEnvioSeparacaoWMS(NuNotaDaLinha(l));
      wms = true;
    }
    if (wms && MudarEmp)
      throw Exception(QStringLiteral(
          "Sistema não está preparado para faturar pedidos de WMS com o parâmetro \"MUDAREMP\" ligado."));
  }
  // Only a batch run collects errors, so its lists are emptied here to keep the closing report and
  // the NF-e batch to this run.
  if (lote) {
    fat.Erros.clear();
    NotasConfirmadas.clear();
  }
  fat.NotasGeradas.clear();
  // Sales-channel orders are billed apart, before the others.
  const QList<qint64> canal = UsaCanalVenda ? PedidosCanalVenda(notas) : QList<qint64>();
  QList<int> linhasCanal;
  // The outer loop follows canal, so linhasCanal keeps the channel's priority order and not the
  // order of the rows on the grid.
  for (qint64 n : canal)
    for (int l : linhas)
      if (NuNotaDaLinha(l) == n) linhasCanal << l;

  // Orders of the listed TOPs are billed once per company of their items.
  ListaEmpresaItem = {};
  ListaFLV = {};
  QList<qint64> topsEmp, topsFLV;
  if (ParamComerciais.TemTOPSPdSemPFat) {
    topsEmp = selecao::ListaInteirosParametro(QStringLiteral("TOPSPDSEMPFAT"), ParamComerciais.TopSpdSemPFat);
    ListaEmpresaItem = ListaEmp(notas, topsEmp);
  }
  if (ParamComerciais.HabFLV && ParamComerciais.TemTOPSPedFatFLV) {
    topsFLV = selecao::ListaInteirosParametro(QStringLiteral("TOPSPEDFATFLV"), ParamComerciais.TopSPedFatFLV);
    ListaFLV = ListaEmp(notas, topsFLV);
  }
  // Finds the grid row of an order. The lists passed to it come from queries limited to the marked
  // orders, so the -1 is only a fallback.
  auto linhaDaNota = [&](qint64 n) {
    for (int l : linhas)
      if (NuNotaDaLinha(l) == n) return l;
    return -1;
  };

  qint64 resultado = 0;
  // The question is "one note for each?", so umaNota becomes true on any answer but Yes. With
  // three rows, No gives one joint note and Yes gives three. When AgrupandoBoleto is set the
  // question is skipped and the orders are billed one by one.
  const bool umaNota =
      varias && !fat.AgrupandoBoleto &&
      ui::MessageDlg(QStringLiteral("Uma nota para cada?"), ui::MsgDlgType::Confirmation, ui::mbYesNo) != ui::mrYes;
  const int topAtual = static_cast<int>(ValorDaLinha(linhas.first(), "CODTIPOPER").toLongLong());
  // A single row also takes this path, so it is billed through FaturaNotas with a list of one
  // order.
  if (umaNota || !varias) {
    // One note for all: the preparation dialog fixes the destination TOP.
    const int topDestinoLinha = static_cast<int>(ValorDaLinha(linhas.first(), "CODTIPOPERDESTINO").toLongLong());
    // The row's TOP is set before the dialog opens; the dialog receives the same fat object and
    // the same TOP as its starting point.
    fat.DefineTOPDestino(topDestinoLinha);
    if (!RegistroPrepNota::Instancia().Prepara(fat, QString(Letra), QString(), topAtual, dialogoDestino, true,
                                               topDestinoLinha))
      throw Exception(QStringLiteral("Operação cancelada pelo usuário."));
    if (dm_.ChavesDV.Modulos.Wis && Letra == QLatin1Char('P'))
      VerificaLiberacaoWis(static_cast<int>(ValorDaLinha(linhas.first(), "CODEMP").toLongLong()),
                           ValorDaLinha(linhas.first(), "ORDEMCARGA").toLongLong());
    if (!canal.isEmpty()) {
      MontaListaFaturamento(linhasCanal, true);
      resultado = FaturaNotas(canal, wms, lote, dialogoDestino, confirmar, data);
    } else if (!ListaEmpresaItem.Vazia() || !ListaFLV.Vazia()) {
      // One note per company of the items, each over the listed orders.
      const TListaEmpresasItens& lista = !ListaEmpresaItem.Vazia() ? ListaEmpresaItem : ListaFLV;
      QList<int> linhasLista;
      for (qint64 n : lista.Notas) linhasLista << linhaDaNota(n);
      // Checks the listed rows against each other before any company is billed, so a mismatch
      // cannot stop the run between two companies.
      MontaListaFaturamento(linhasLista, true);
      // The approvals go once every company was billed.
      desaprovarDepois_.reset(new QList<qint64>);
      struct Desaprova {
        TfrmSelecao& s;
        ~Desaprova() { s.desaprovarDepois_.reset(); }
      } desaprova{*this};
      for (qint64 empresa : lista.Empresas) {
        // The same orders are billed again: the billing module refuses an
        // order changed within the same second, so its own pause comes first.
        if (empresa != lista.Empresas.first() && fat.Espera) fat.Espera(1000);
        // Restricts the billing that follows to this company. With orders 10 and 11 and companies
        // 1 and 2, both orders go through FaturaNotas twice, first with 1 and then with 2.
        fat.CodEmpFaturamento = static_cast<int>(empresa);
        const qint64 r = FaturaNotas(lista.Notas, wms, lote, dialogoDestino, confirmar, data);
        if (r > 0) resultado = r;
      }
      fat.CodEmpFaturamento = 0;
      // Copied before the reset, which destroys the list. An order billed for two companies is in
      // it twice; both entries name the same row, so the update has the same effect.
      const QList<qint64> faturadas = *desaprovarDepois_;
      desaprovarDepois_.reset();
      if (!faturadas.isEmpty()) DesaprovaPedidos(faturadas);
    } else {
      MontaListaFaturamento(linhas, true);
      resultado = FaturaNotas(notas, wms, lote, dialogoDestino, confirmar, data);
    }
  } else {
    // Each order by itself, with its own destination TOP (or the one the
    // preparation dialog gave when it has none).
    QSet<int> destinos;
    bool algumSem = false;
    for (int l : linhas) {
      const int d = static_cast<int>(ValorDaLinha(l, "CODTIPOPERDESTINO").toLongLong());
      if (d == 0) algumSem = true;
      else destinos.insert(d);
    }
    // Rows with TOPs 10 and 10 give 10; 10 and 20 give -1, meaning no single TOP; 10 and none give
    // 0, so that the dialog can supply the missing one. With -1 the module's TOP is not touched
    // here.
    const int inicial = algumSem ? 0 : destinos.size() == 1 ? *destinos.begin() : -1;
    if (inicial >= 0) fat.DefineTOPDestino(inicial);
    if (!RegistroPrepNota::Instancia().Prepara(fat, QString(Letra), QString(), topAtual, dialogoDestino, true, inicial))
      throw Exception(QStringLiteral("Operação cancelada pelo usuário."));
    // Saved now because FaturaNota sets the module's TOP for each order; reading it later would
    // return the TOP of the previous order.
    const int doDialogo = fat.TOPDestino();
    // Sales-channel orders first, in the channel's order.
    for (int l : linhasCanal) {
      const int d = static_cast<int>(ValorDaLinha(l, "CODTIPOPERDESTINO").toLongLong());
      // Called with one row the comparisons always hold, but the call still runs the billing
      // module's order check and rebuilds CondicaoGrupo.
      MontaListaFaturamento({l}, false);
      const qint64 r = FaturaNota(NuNotaDaLinha(l), d != 0 ? d : doDialogo, wms, lote, dialogoDestino, confirmar, data);
      if (r > 0) resultado = r;
      MarcaLinha(l, false);
    }
    // Then the orders of the listed TOPs, company by company; the
    // fruit-and-vegetable orders always pass the approval check.
    QSet<qint64> jaFaturadas;
    // Bills the orders of one list company by company and resets their approvals at the end. An
    // empty list has no companies, so the call then bills nothing and only leaves the company
    // filter at 0.
    auto porEmpresa = [&](const TListaEmpresasItens& lista, const QList<qint64>& tops) {
      // The approvals of the orders go once every company of the run was
      // billed: an order approved for billing is not refused halfway.
      desaprovarDepois_.reset(new QList<qint64>);
      struct Desaprova {
        TfrmSelecao& s;
        ~Desaprova() { s.desaprovarDepois_.reset(); }
      } desaprova{*this};
      for (qint64 empresa : lista.Empresas) {
        fat.CodEmpFaturamento = static_cast<int>(empresa);
        // Asked again for each company, so only orders that still have open items of that company
        // are billed. Order 100 with items of company 1 alone is skipped when company 2 comes.
        for (qint64 n : TopsPdsEmpFat(lista.Notas, tops, empresa)) {
          // An order billed again for another company: the billing
          // module's pause (it refuses an order changed within the second).
          if (jaFaturadas.contains(n) && fat.Espera) fat.Espera(1000);
          jaFaturadas.insert(n);
          const int l = linhaDaNota(n);
          const int d = static_cast<int>(ValorDaLinha(l, "CODTIPOPERDESTINO").toLongLong());
          MontaListaFaturamento({l}, false);
          const qint64 r = FaturaNota(n, d != 0 ? d : doDialogo, wms, lote, dialogoDestino, confirmar, data);
          if (r > 0) resultado = r;
        }
      }
      fat.CodEmpFaturamento = 0;
      const QList<qint64> faturadas = *desaprovarDepois_;
      desaprovarDepois_.reset();
      if (!faturadas.isEmpty()) DesaprovaPedidos(faturadas);
    };
    porEmpresa(ListaEmpresaItem, topsEmp);
    {
      // The member r must stay declared before antes: members are initialised in that order, and
      // antes takes the old value through r. The destructor puts it back even when a billing
      // throws.
      struct Regra {
        bool& r;
        const bool antes = r;
        ~Regra() { r = antes; }
      } regra{RegraConferencia};
      // Being on during the whole call, the rule covers the check in VerificaConferencia as well
      // as DesaprovaPedidos, which would otherwise leave the approvals of these orders as they
      // are.
      RegraConferencia = true;
      porEmpresa(ListaFLV, topsFLV);
    }
    // Every other order by itself, from the last marked row to the first.
    for (int k = linhas.size() - 1; k >= 0; --k) {
      const int l = linhas.at(k);
      const qint64 n = NuNotaDaLinha(l);
      // Orders of the two company lists were handled above, so their rows only lose the mark here.
      if (ListaEmpresaItem.Notas.contains(n) || ListaFLV.Notas.contains(n)) {
        MarcaLinha(l, false);
        continue;
      }
      if (linhasCanal.contains(l)) continue;
      const int d = static_cast<int>(ValorDaLinha(l, "CODTIPOPERDESTINO").toLongLong());
      MontaListaFaturamento({l}, false);
      const qint64 r = FaturaNota(NuNotaDaLinha(l), d != 0 ? d : doDialogo, wms, lote, dialogoDestino, confirmar, data);
      // A result of 0 does not wipe an earlier number, so resultado ends as the last note that was
      // really generated.
      if (r > 0) resultado = r;
      MarcaLinha(l, false);
    }
  }
  // A batch run reports the orders that failed and sends the confirmed
  // notes as one NF-e batch.
  if (lote) {
    if (!fat.Erros.isEmpty())
      ui::ShowMessage(QStringLiteral("Alguns pedidos tiveram erro durante o processo de faturamento.\n\r") +
                      fat.Erros.join(QLatin1Char('\n')));
    // The notes the run confirmed go to the tax authority together.
    if (confirmar) NotasConfirmadas = fat.NotasGeradas;
    if (!NotasConfirmadas.isEmpty() && dmNFE) dmNFE->EnviaNotasEmLote(NotasConfirmadas, DanfeSeguranca, confirmar);
  }
  // The marks go, the list is closed (and opened again when several rows
  // were invoiced).
  mnuDesmarcarTodosClick();
  queSel->Close();
  if (varias) {
    queSel->Open();
    AjustaBotaoFaturar();
  }
  return resultado;
}

// Checks that the rows can be billed together, taking the first one as the model, and builds
// CondicaoGrupo from them. Call it before FaturaNotas, whose partners dialog uses that condition
// and the flag set here.
void TfrmSelecao::MontaListaFaturamento(const QList<int>& linhas, bool mesmaTOPDestino) {
  using frmSelecaoFaturamento::ProvisaoFinanceira;
  TdmFaturamento& fat = DmFaturamento(dm_);
  const int p = linhas.first();
  const qint64 parceiro = ValorDaLinha(p, "CODPARC").toLongLong();
  const qint64 destino = ValorDaLinha(p, "CODTIPOPERDESTINO").toLongLong();
  const qint64 empresa = ValorDaLinha(p, "CODEMP").toLongLong();
  const QString atualEst = ValorDaLinha(p, "ATUALEST").toString().trimmed();
  const QString provisao = ProvisaoFinanceira(ValorDaLinha(p, "ATUALFIN"), ValorDaLinha(p, "TIPATUALFIN"));
  QList<qint64> notas;
  for (int l : linhas) {
    // Different partners are not refused here; the flag makes FaturaNotas ask for a confirmation
    // unless AgruparParceiroDiv is on.
    if (ValorDaLinha(l, "CODPARC").toLongLong() != parceiro) diferentesParceiros_ = true;
    // Compared only for a joint note. Rows with TOPs 10 and 20 are refused then, and a row without
    // a TOP, read as 0, does not match one with 10 either.
    if (mesmaTOPDestino && ValorDaLinha(l, "CODTIPOPERDESTINO").toLongLong() != destino)
      throw Exception(QStringLiteral("Sistema não está preparado para juntar TOP Destino diferentes."));
    // Companies are compared only with MudarEmp on; with it off, orders of several companies may
    // share one call.
    if (MudarEmp && ValorDaLinha(l, "CODEMP").toLongLong() != empresa)
      throw Exception(QStringLiteral("Sistema não está preparado para juntar Empresas diferentes."));
    if (ValorDaLinha(l, "ATUALEST").toString().trimmed() != atualEst)
      throw Exception(QStringLiteral("Sistema não está preparado para juntar Atualizações de Estoque diferentes."));
    if (ProvisaoFinanceira(ValorDaLinha(l, "ATUALFIN"), ValorDaLinha(l, "TIPATUALFIN")) != provisao)
      throw Exception(QStringLiteral("Sistema não está preparado para juntar com Provisão Financeira diferentes."));
    // The billing module's own order checks (pending, confirmed ...).
    fat.ValidaPedidoFaturamento(NuNotaDaLinha(l), false, false, false, false);
    notas << NuNotaDaLinha(l);
    if (PedCpaPend && Letra == QLatin1Char('O')) RegistroFrmConferencia::Instancia().GravarConferencia(NuNotaDaLinha(l));
  }
  // The group condition keeps lists of at most 1000 orders.
  CondicaoGrupo = CondicaoListaCodigos(QStringLiteral("TGFITE.NUNOTA"), notas, QStringLiteral("NUNOTA"), 1000);
}

void TfrmSelecao::ConfirmaFaturamentoMultiplosParceiros() {
  // One dialog serves all calls of the program. It has no parent, and QPointer turns null if it is
  // ever destroyed, so the next call makes a new one instead of using a dead pointer.
  static QPointer<TfrmFatMultiplos> dialogo;
  if (!dialogo) dialogo = new TfrmFatMultiplos(nullptr);
  dialogo->DefineCondicao(CondicaoGrupo);
  // MostraFatMultiplos, when set, takes the place of the modal dialog; a false answer from either
  // ends the billing by exception.
  const bool ok = MostraFatMultiplos ? MostraFatMultiplos(*dialogo) : dialogo->exec() == QDialog::Accepted;
  if (!ok) throw Exception(QStringLiteral("Cancelado a pedido do usuário."));
}

// Bills a list of orders in one call of the billing module. The questions and checks come before
// Fatura, so a cancel or refusal there generates nothing from this call.
qint64 TfrmSelecao::FaturaNotas(const QList<qint64>& notas, bool wms, bool lote, bool dialogoDestino, bool confirmar,
                                TDateTime data) {
  TdmFaturamento& fat = DmFaturamento(dm_);
  if (diferentesParceiros_ && !fat.AgruparParceiroDiv) ConfirmaFaturamentoMultiplosParceiros();
  // Reads the destination TOP from the billing module, so that TOP has to be set before
  // FaturaNotas is called.
  VerificaConferencia(notas);
  if (AltCtaFat) {
    // Here the accounts are asked on every call, unlike in FaturaNota, so a run over two companies
    // asks twice. The guard below clears them as soon as the call ends.
    contasEscolhidas_ = false;
    if (!EscolheContaBancaria()) throw Exception(QStringLiteral("Cancelado a pedido do usuário."));
  }
  struct LimpaContas {
    TdmFaturamento& f;
    ~LimpaContas() { f.ContaTitulos500 = f.ContaTitulos999 = 0; }
  } limpaContas{fat};
  TSelecaoFaturamento selecao;
  selecao.NuNotas = notas;
  selecao.WMS = wms;
  TOpcoesFatura opcoes;
  opcoes.NuNota = 0;
  opcoes.DtFatur = data;
  opcoes.Confirmar = confirmar;
  opcoes.TipoOrigem = QString(Letra);
  opcoes.TipoDestino = QString(LetraGerada);
  opcoes.FaturaDestinatario = dialogoDestino;
  // In a batch run the module is told to collect errors; Faturar shows them from fat.Erros at the
  // end.
  opcoes.ColetaErros = lote;
  const qint64 r = fat.Fatura(selecao, opcoes);
  if (r > 0) {
    // With the deferred list present the orders are only noted, and the caller resets the
    // approvals after its last company. This comes before the summary branch, so that early return
    // does not skip it.
    if (desaprovarDepois_) desaprovarDepois_->append(notas);
    else DesaprovaPedidos(notas);
    if (dialogoDestino) {
      fat.MostraResumoNota(r);
      // The note has just been shown, so 0 keeps FaturarEAbrir from opening it a second time.
      return 0;
    }
  }
  return r;
}

// Bills one order with its own destination TOP and, like FaturaNotas, returns the new note or 0
// once the summary was shown.
qint64 TfrmSelecao::FaturaNota(qint64 nuNota, int topDestino, bool wms, bool lote, bool dialogoDestino, bool confirmar,
                               TDateTime data) {
  TdmFaturamento& fat = DmFaturamento(dm_);
  // Must come before VerificaConferencia, which looks up the checking rule of the TOP that is set
  // in the module at that moment.
  if (topDestino > 0) fat.DefineTOPDestino(topDestino);
  VerificaConferencia({nuNota});
  if (PedCpaPend && Letra == QLatin1Char('O')) RegistroFrmConferencia::Instancia().GravarConferencia(nuNota);
  if (dm_.ChavesDV.Modulos.Wis && Letra == QLatin1Char('P')) {
    // Company and load are read from the order's own record, because this method receives only the
    // number and not the grid row.
    db::Query q(nullptr, &dm_.dba);
    q.SQL = {QStringLiteral("SELECT CODEMP, ORDEMCARGA FROM TGFCAB WHERE NUNOTA = :NUNOTA")};
    q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
    q.Open();
    if (!q.IsEmpty())
      VerificaLiberacaoWis(static_cast<int>(conv::Inteiro(q, "CODEMP")), conv::InteiroOpcional(q, "ORDEMCARGA"));
  }
  // One choice of accounts serves every order of the run.
  if (AltCtaFat && !contasEscolhidas_ && !EscolheContaBancaria())
    throw Exception(QStringLiteral("Cancelado a pedido do usuário."));
  const qint64 r = fat.FaturaPedido(nuNota, wms, lote, dialogoDestino, QString(LetraGerada), QString(Letra), false,
                                    confirmar, data);
  if (r > 0) {
    if (desaprovarDepois_) desaprovarDepois_->append(nuNota);
    else DesaprovaPedidos({nuNota});
    if (dialogoDestino) {
      fat.MostraResumoNota(r);
      return 0;
    }
  }
  return r;
}

// Two separate checks, both throwing on refusal: first the approval already recorded for the
// orders, then the bar code checking that the destination TOP may demand.
void TfrmSelecao::VerificaConferencia(const QList<qint64>& notas) {
  // Either option is enough. With RegraConferencia on, the letters C, D, E, O, P and V are
  // checked; with only ExigeConfPedVda on, just P is.
  const bool aplica = (RegraConferencia && QStringLiteral("CDEOPV").contains(Letra)) ||
                      (ExigeConfPedVda && Letra == QLatin1Char('P'));
  const TCondicaoCodigos c = CondicaoListaCodigos(QStringLiteral("NUNOTA"), notas, QStringLiteral("NUNOTA"), 1000);
  const conv::Binds b = ValoresCodigos(c);
  if (aplica) {
    if (PedCpaPend && Letra == QLatin1Char('O')) {
      // The second condition differs only in its column. It is built from the same list and the
      // same parameter prefix, so the values in b, made for c, fit it too; changing one prefix
      // alone would break the binding.
      const TCondicaoCodigos co =
          CondicaoListaCodigos(QStringLiteral("NUNOTAORIG"), notas, QStringLiteral("NUNOTA"), 1000);
      if (dm_.dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFCOI WHERE ") + co.Texto, b).toLongLong() == 0)
        throw Exception(QStringLiteral("Pedido sem nenhuma conferência."));
    } else {
      // Only an explicit N blocks the billing. An order whose APROVADO is null is not counted.
      const qint64 naoAprovadas = dm_.dba
                                      .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE ") + c.Texto +
                                                       QStringLiteral(" AND APROVADO = 'N'"),
                                                   b)
                                      .toLongLong();
      if (naoAprovadas > 0)
        throw Exception(QStringLiteral("JOP").contains(Letra) ? QStringLiteral("Pedido não aprovado por conferência.")
                                                              : QStringLiteral("Nota não aprovada por conferência."));
    }
  }
  // These purchase orders end here, so the TOP's bar code checking below does not apply to them.
  if (PedCpaPend && Letra == QLatin1Char('O')) return;
  // A destination TOP (its version in force now) that requires checking
  // opens the checking by bar code, which must be completed.
  const int destino = DmFaturamento(dm_).TOPDestino();
  if (ConfMultCodBar || destino <= 0) return;
  // Picks the TOP version with the latest DHALTER not after the server's time. With versions of 1
  // March and 1 June, a billing on 15 April uses the March one. When no version is found the text
  // is empty and no checking is asked.
  const QString exige =
      dm_.dba
          .SelectValue(QStringLiteral("SELECT EXIGECONF FROM TGFTOP WHERE CODTIPOPER = :TOP AND DHALTER ="
                                      " (SELECT MAX(DHALTER) FROM TGFTOP WHERE CODTIPOPER = :TOP AND DHALTER <= :AGORA)"),
                       {{QStringLiteral("TOP"), conv::Int(destino)}, {QStringLiteral("AGORA"), conv::DataHora(dm_.DataHoraServidor())}})
          .toString()
          .trimmed();
  if (exige != QLatin1String("S")) return;
  QStringList numeros;
  for (qint64 n : notas) numeros << QString::number(n);
  if (!RegistroFrmConferencia::Instancia().ConferirPedidos(notas, numeros.join(QStringLiteral(", ")), RegraConferencia))
    throw Exception(QStringLiteral("Cancelado a pedido do usuário."));
}

// Takes the approval back from billed orders that are still pending, so the rest of a partly
// billed order has to be approved again before VerificaConferencia lets it through. Orders no
// longer pending keep their S.
void TfrmSelecao::DesaprovaPedidos(const QList<qint64>& notas) {
  if (!RegraConferencia || (Letra != QLatin1Char('O') && Letra != QLatin1Char('P'))) return;
  const TCondicaoCodigos c = CondicaoListaCodigos(QStringLiteral("NUNOTA"), notas, QStringLiteral("NUNOTA"), 1000);
  // One statement: it needs no transaction of its own.
  dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFCAB SET APROVADO = 'N' WHERE ") + c.Texto +
                      QStringLiteral(" AND APROVADO = 'S' AND PENDENTE = 'S'"),
                  ValoresCodigos(c));
}

// Checks the marked rows as a set, each rule depending on a module or a letter. The first broken
// rule throws and ends the run.
void TfrmSelecao::VerificaPreFaturamento(const QList<int>& linhas) {
  const int atual = linhas.first();
  auto pendente = [this](int l) { return ValorDaLinha(l, "PENDENTE").toString().trimmed() == QLatin1String("S"); };
  // Storage documents: one RD-8 at a time, still open; the rows of one
  // contract only.
  if (!dm_.ChavesDV.Modulos.Armazem) {
    if (Letra == QLatin1Char('8')) {
      if (linhas.size() > 1)
        throw Exception(QStringLiteral("Não é permitido gerar nota com origem de mais de um RD-8"));
      if (!pendente(atual)) throw Exception(QStringLiteral("RD-8 origem já está fechado."));
    }
    // Letter 8 is in this list too, but it arrives with a single row, as more than one was refused
    // just above.
    if (QStringLiteral("12348N").contains(Letra)) ValidaMesmoContrato(linhas);
  } else if (Letra == QLatin1Char('8') && !pendente(atual)) {
    throw Exception(QStringLiteral("Para gerar Nota devem haver itens pendentes."));
  }
  // Protective equipment comes back through the requisition return.
  if (dm_.ChavesDV.Modulos.EPI && Letra == QLatin1Char('Q'))
    for (int l : linhas)
      if (dm_.NotaTemEPI(NuNotaDaLinha(l)))
        throw Exception(QStringLiteral("Devolução de E.P.I. deve ser feita através da opção \"Devolução de Requisição\".\n\r"
                                       "Nro da Requisição de E.P.I: ") +
                        QString::number(ValorDaLinha(l, "NUMNOTA").toLongLong()) + QLatin1Char('.'));
  // An exchange order is billed only linked to its sale.
  if (!dm_.TOPsUsaTroca(false, false).trimmed().isEmpty()) {
    TdmNumeracaoMotor& num = DmNumeracao();
    for (int l : linhas) {
      const qint64 n = NuNotaDaLinha(l);
      qint64 troca = 0, origem = 0;
      // The search fills in both ends of the link. The link is validated only when this order is
      // the exchange itself; when it is the sale at the other end it passes. An order with no link
      // is refused only if its TOP is an exchange TOP.
      if (num.BuscaLigacaoTroca(n, troca, origem)) {
        if (troca == n) num.ValidaTroca(n, origem, 0, 0, QStringLiteral("Faturamento"));
      } else if (num.EhTOPTroca(n)) {
        throw Exception(QStringLiteral("Pedido de troca deve estar ligado ao pedido de venda para ser faturado."));
      }
    }
  }
  // Orders of one guarantee only.
  if (dm_.ChavesDV.Modulos.Garantia && Letra == QLatin1Char('P') && linhas.size() > 1) {
    QList<qint64> notas;
    for (int l : linhas) notas << NuNotaDaLinha(l);
    const TCondicaoCodigos c = CondicaoListaCodigos(QStringLiteral("NUNOTA"), notas, QStringLiteral("NUNOTA"));
    conv::Binds b = ValoresCodigos(c);
    // The first marked order is the reference that the others are compared with, bound beside the
    // list values in the same query.
    b.append({QStringLiteral("ATUAL"), conv::Int(NuNotaDaLinha(atual))});
    // Counts orders whose guarantee differs from the reference. Null is read as 0, so two orders
    // without a guarantee match, while 7 against null counts as different; a plain comparison with
    // null would let that pair through.
    const qint64 outras = dm_.dba
                              .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE ") + c.Texto +
                                               QStringLiteral(" AND COALESCE(NROGAR, 0) <> (SELECT COALESCE(NROGAR, 0)"
                                                              " FROM TGFCAB WHERE NUNOTA = :ATUAL)"),
                                           b)
                              .toLongLong();
    if (outras > 0)
      throw Exception(QStringLiteral("Para Faturamento todos os Pedidos devem estar ligados a mesma Garantia."));
  }
}

void TfrmSelecao::ValidaMesmoContrato(const QList<int>& linhas) {
  QList<qint64> contratos;
  // A row without a contract goes into the list as 0, and selecao::MesmoContrato decides on the
  // whole list.
  for (int l : linhas) contratos << ValorDaLinha(l, "NUMCONTRATO").toLongLong();
  if (!selecao::MesmoContrato(contratos))
    throw Exception(QStringLiteral("Não é permitido juntar notas de contratos diferentes."));
}

// Throws when the order administration module does not report this company and load as released;
// otherwise it returns with nothing changed.
void TfrmSelecao::VerificaLiberacaoWis(int codEmp, qint64 ordemCarga) {
  // The module lives for this call only.
  const std::unique_ptr<TdmAdmPedidos> pedidos = RegistroDmAdmPedidos::Nova();
  if (!pedidos->LiberadoFaturamentoWis(codEmp, ordemCarga))
    throw Exception(QStringLiteral("O pedido não está liberado pelo Wis para faturamento."));
}

// Faturar calls this before any billing, so an order refused in the loop below stops the run
// before a note exists.
QList<qint64> TfrmSelecao::PedidosCanalVenda(const QList<qint64>& notas) {
  // Marked orders with items of batch-controlled products still without a
  // batch, by the priority of their project's channel.
  const TCondicaoCodigos c = CondicaoListaCodigos(QStringLiteral("CAB.NUNOTA"), notas, QStringLiteral("NUNOTA"));
  db::Query q(nullptr, &dm_.dba);
  // The left joins keep orders without a project or channel in the result, so the loop can refuse
  // them by number instead of dropping them unseen. A missing priority counts as 0: priorities 2,
  // null and 1 come out as null, 1, 2. A batch that is null or only blanks counts as not filled
  // in.
  q.SQL = {QStringLiteral("SELECT CAB.NUNOTA, CAB.RETDATACRITICA, COALESCE(CAB.CODPROJ, 0) AS CODPROJ"),
           QStringLiteral("FROM TGFCAB CAB"),
           QStringLiteral("LEFT JOIN TGFCVN CVN ON CVN.CODPROJ = CAB.CODPROJ"),
           QStringLiteral("LEFT JOIN TGFCCV CCV ON CCV.CODCANAL = CVN.CODCANAL"),
           QStringLiteral("WHERE ") + c.Texto,
           QStringLiteral("AND EXISTS (SELECT 1 FROM TGFITE ITE JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"),
           QStringLiteral(" WHERE ITE.NUNOTA = CAB.NUNOTA AND PRO.TIPCONTEST = 'L'"),
           QStringLiteral(" AND (ITE.CONTROLE IS NULL OR TRIM(ITE.CONTROLE) = ''))"),
           QStringLiteral("ORDER BY COALESCE(CCV.PRIORIDADE, 0), COALESCE(CVN.DTACRITICA, 0), CAB.DTNEG, CAB.NUNOTA")};
  VinculaCodigos(q, c);
  q.Open();
  QList<qint64> r;
  for (; !q.Eof(); q.Next()) {
    const qint64 n = conv::Inteiro(q, "NUNOTA");
    // An order already marked with a critical date is refused instead of being billed through the
    // channel again.
    if (conv::Texto(q, "RETDATACRITICA") == QLatin1String("S"))
      throw Exception(QStringLiteral("O pedido %1 já está marcado com data crítica.").arg(n));
    if (conv::Inteiro(q, "CODPROJ") == 0)
      throw Exception(QStringLiteral("O pedido %1 não está vinculado a um projeto.").arg(n));
    r << n;
  }
  return r;
}

// Finds which of the orders have one of the given TOPs and open items, and the companies of those
// items. The two lists are independent: order 100 with companies 2 and 1 and order 101 with
// company 3 give orders 100, 101 and companies 1, 2, 3, and TopsPdsEmpFat later pairs them.
TfrmSelecao::TListaEmpresasItens TfrmSelecao::ListaEmp(const QList<qint64>& notas, const QList<qint64>& tops) {
  TListaEmpresasItens r;
  // Without orders or TOPs there is nothing to search, and the empty result makes the caller take
  // the ordinary path.
  if (notas.isEmpty() || tops.isEmpty()) return r;
  const TCondicaoCodigos cn = CondicaoListaCodigos(QStringLiteral("CAB.NUNOTA"), notas, QStringLiteral("NUNOTA"));
  const TCondicaoCodigos ct = CondicaoListaCodigos(QStringLiteral("CAB.CODTIPOPER"), tops, QStringLiteral("TOP"));
  db::Query q(nullptr, &dm_.dba);
  // Open means pending with a quantity left: 10 sold and 4 delivered leaves 6, while 10 and 10
  // leaves 0 and drops out. ABS makes it work the same for negative quantities, and a null
  // delivery counts as 0.
  q.SQL = {QStringLiteral("SELECT DISTINCT CAB.NUNOTA, ITE.CODEMP"),
           QStringLiteral("FROM TGFCAB CAB"),
           QStringLiteral("JOIN TGFITE ITE ON ITE.NUNOTA = CAB.NUNOTA"),
           QStringLiteral("WHERE ") + cn.Texto,
           QStringLiteral("AND ") + ct.Texto,
           QStringLiteral("AND ITE.PENDENTE = 'S' AND ABS(ITE.QTDNEG) - ABS(COALESCE(ITE.QTDENTREGUE, 0)) > 0"),
           QStringLiteral("ORDER BY CAB.NUNOTA, ITE.CODEMP")};
  VinculaCodigos(q, cn);
  VinculaCodigos(q, ct);
  q.Open();
  for (; !q.Eof(); q.Next()) {
    const qint64 n = conv::Inteiro(q, "NUNOTA");
    const qint64 e = conv::Inteiro(q, "CODEMP");
    // The query gives one row per order and company, so an order with two companies comes twice
    // and is kept once.
    if (!r.Notas.contains(n)) r.Notas << n;
    if (!r.Empresas.contains(e)) r.Empresas << e;
  }
  // The rows come sorted by order first, so companies can appear out of sequence; sorting fixes
  // the order in which they are billed.
  std::sort(r.Empresas.begin(), r.Empresas.end());
  return r;
}

// Narrows the list to the orders with open items of one company. The test for open items must stay
// the same as in ListaEmp, or a company could be listed there and find no order here.
QList<qint64> TfrmSelecao::TopsPdsEmpFat(const QList<qint64>& notas, const QList<qint64>& tops, qint64 empresa) {
  QList<qint64> r;
  if (notas.isEmpty() || tops.isEmpty()) return r;
  const TCondicaoCodigos cn = CondicaoListaCodigos(QStringLiteral("CAB.NUNOTA"), notas, QStringLiteral("NUNOTA"));
  const TCondicaoCodigos ct = CondicaoListaCodigos(QStringLiteral("CAB.CODTIPOPER"), tops, QStringLiteral("TOP"));
  db::Query q(nullptr, &dm_.dba);
  q.SQL = {QStringLiteral("SELECT CAB.NUNOTA"),
           QStringLiteral("FROM TGFCAB CAB"),
           QStringLiteral("WHERE ") + cn.Texto,
           QStringLiteral("AND ") + ct.Texto,
           QStringLiteral("AND EXISTS (SELECT 1 FROM TGFITE ITE WHERE ITE.NUNOTA = CAB.NUNOTA"
                          " AND ITE.PENDENTE = 'S' AND ABS(ITE.QTDNEG) - ABS(COALESCE(ITE.QTDENTREGUE, 0)) > 0"
                          " AND ITE.CODEMP = :CODEMP)"),
           QStringLiteral("ORDER BY CAB.NUNOTA")};
  VinculaCodigos(q, cn);
  // The two conditions use different prefixes, NUNOTA and TOP, so their parameters can live in one
  // query without clashing.
  VinculaCodigos(q, ct);
  q.ParamByName(QStringLiteral("CODEMP")).SetAsInteger(empresa);
  q.Open();
  for (; !q.Eof(); q.Next()) r << conv::Inteiro(q, "NUNOTA");
  return r;
}

// Asks for the two accounts and stores them in the billing module. On cancel nothing is written
// and the result is false; the callers turn that into an exception.
bool TfrmSelecao::EscolheContaBancaria() {
  TfrmSelecaoContaJanela d(this);
  const bool ok = MostraSelecaoConta ? MostraSelecaoConta(d) : d.exec() == QDialog::Accepted;
  if (!ok) return false;
  TdmFaturamento& fat = DmFaturamento(dm_);
  fat.ContaTitulos500 = d.Conta1;
  fat.ContaTitulos999 = d.Conta2;
  // Tells FaturaNota that the accounts are already set, so later orders of the same run do not
  // open the dialog.
  contasEscolhidas_ = true;
  return true;
}
