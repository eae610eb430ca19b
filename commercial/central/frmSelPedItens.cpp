// The cutting of order items in the order selection's item grid: how much
// of each item is cut (not invoiced) and whether it stays pending after an
// invoicing with cut; the checks of a cut, the freight lock, the cut applied
// in one transaction and passed to the kit components.
#include <QKeyEvent>
#include <QBoxLayout>
#include <QCheckBox>
#include <QHeaderView>
#include <QLocale>
#include <QMenu>
#include <QPalette>
#include <QRegularExpression>
#include <QShortcut>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/componentes/TovGrade.h"
#include "base/conversoes.h"
#include "base/forms/dmCamposAdicionais.h"
#include "base/servicos/IDmOrdemCarga.h"
#include "commercial/central/frmSelPed.h"
#include "base/componentes/corTituloOrdem.h"
#include "commercial/central/pedidosRegras.h"
#include "commercial/central/selecaoRegras.h"
#include "pricing/dmKit.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Field.h"
#include "platform/db/GridModel.h"
#include "platform/db/UpdateSQL.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace frmSelPedItens {

num::Decimal Qtd(const db::DataSet& ds, const char* campo) { return conv::Quantia(ds, campo).Arredonda(6); }

// Letters whose cut column is the quantity to transport (grain storage).
bool Transporta(QChar letra) {
  return letra == QLatin1Char('1') || letra == QLatin1Char('2') || letra == QLatin1Char('8');
}

}  // namespace frmSelPedItens
}  // namespace

using namespace frmSelPedItens;

namespace {
namespace frmSelPedItens {

const QStringList kSQLAgrupado{
    QStringLiteral("SELECT I.CODPROD, P.DESCRPROD, P.REFERENCIA, I.CODLOCALORIG AS CODLOCAL, I.CONTROLE, I.RESERVA,"),
    QStringLiteral(" I.PENDENTE, I.FATURAR, P.ATIVO, I.USOPROD, P.CODGRUPOPROD, G.VALEST, P.REFFORN, I.CODEMP,"),
    QStringLiteral(" SUM(I.QTDNEG) AS QTDNEGOCIADA, SUM(COALESCE(I.QTDENTREGUE, 0)) AS QTDENTREGUE,"),
    QStringLiteral(" SUM(I.QTDNEG - COALESCE(I.QTDENTREGUE, 0)) AS QUANTIDADE"),
    QStringLiteral("FROM TGFITE I"),
    QStringLiteral("JOIN TGFPRO P ON P.CODPROD = I.CODPROD"),
    QStringLiteral("LEFT JOIN TGFGRU G ON G.CODGRUPOPROD = P.CODGRUPOPROD"),
    QStringLiteral("WHERE I.NUNOTA = :NUNOTA AND I.SEQUENCIA > 0"),
    QStringLiteral("/*vendacasadaIni AND I.QTDNEG - COALESCE(I.QTDENTREGUE, 0) > 0 vendacasadaFim*/"),
    QStringLiteral("GROUP BY I.CODPROD, P.DESCRPROD, P.REFERENCIA, I.CODLOCALORIG, I.CONTROLE, I.RESERVA, I.PENDENTE,"),
    QStringLiteral(" I.FATURAR, P.ATIVO, I.USOPROD, P.CODGRUPOPROD, G.VALEST, P.REFFORN, I.CODEMP"),
    QStringLiteral("ORDER BY P.DESCRPROD")};

const QList<std::pair<const char*, const char*>> kRotulosAgrupado{
    {"CODPROD", "Produto"},           {"DESCRPROD", "Descrição"},     {"REFERENCIA", "Referência"},
    {"CODLOCAL", "Local"},            {"CONTROLE", "Controle"},       {"QTDNEGOCIADA", "Qtd. Negociada"},
    {"QTDENTREGUE", "Qtd. Entregue"}, {"QUANTIDADE", "Quantidade"},   {"ESTOQUE", "Estoque"},
    {"SALDO", "Saldo"},               {"FATURAR", "Fica Pendente"},   {"ATIVO", "Ativo"},
    {"RESERVA", "Reserva"},           {"PENDENTE", "Pendente"},       {"REFFORN", "Ref. Fornecedor"}};

}  // namespace frmSelPedItens
}  // namespace

void TfrmSelPed::CriaPainelItens() {
  TDmTSI& dm = DmTSI();
  chkAgrupar = new QCheckBox(QStringLiteral("Agrupar Produtos"), pnlProdutos);
  chkAgrupar->setObjectName(QStringLiteral("chkAgrupar"));
  chkAgrupar->setChecked(true);
  if (auto* l = qobject_cast<QBoxLayout*>(pnlProdutos->layout())) l->insertWidget(0, chkAgrupar);
  connect(chkAgrupar, &QCheckBox::clicked, this, [this] { Protegido([this] { chkAgruparClick(); }); });
  // Sales orders whose items carry measures are never grouped.
  if (Letra == QLatin1Char('P')) {
    bool medidas = true;
    for (const char* c : {"AD_MQTDE", "AD_MLARG", "AD_MCOMP"})
      medidas = medidas && DmCamposAdicionais().TemColuna(QStringLiteral("TGFITE"), QLatin1String(c));
    if (medidas) {
      chkAgrupar->setChecked(false);
      chkAgrupar->setVisible(false);
    }
  }
  queGriAgrupado = new TTovQuery(this, &dm.dba);
  queGriAgrupado->setObjectName(QStringLiteral("queGriAgrupado"));
  SQLGriAgrupado = kSQLAgrupado;
  queGriAgrupado->SQL = SQLGriAgrupado;
  // Both item grids keep each user's column layout under one key of the
  // order screen and its letter.
  for (TTovQuery* q : {queGri, queGriAgrupado}) {
    q->Salva = true;
    q->CodUsuario = dm.CodUsuLogado;
    q->SetChave(QStringLiteral("SELPED") + Letra);
  }
  for (TTovQuery* q : {queGri, queGriAgrupado}) {
    for (const char* c : {"ESTOQUE", "SALDO"}) {
      db::Field& f = q->AddCalcField(QLatin1String(c), db::FieldType::Float);
      f.DisplayLabel = QLatin1String(c) == QLatin1String("ESTOQUE") ? QStringLiteral("Estoque") : QStringLiteral("Saldo");
      f.Visible = true;
    }
    const auto calcula = q->OnCalcFields;
    q->OnCalcFields = [this, calcula](db::DataSet& ds) {
      if (calcula) calcula(ds);
      CalculaEstoqueSaldo(ds);
    };
  }
  queGriAgrupado->OnFieldsDefined = [this](db::DataSet& ds) {
    // The product first, then the quantities, stock and flags.
    int posicao = 0;
    for (const auto& [c, r] : kRotulosAgrupado)
      if (db::Field* f = ds.FindField(QLatin1String(c))) queGriAgrupado->SetPosicaoCampo(*f, posicao++);
    for (int i = 0; i < ds.FieldCount(); ++i) {
      db::Field& f = ds.Fields(i);
      f.ReadOnly = true;
      f.Visible = false;
      for (const auto& [c, r] : kRotulosAgrupado)
        if (f.FieldName().compare(QLatin1String(c), Qt::CaseInsensitive) == 0) {
          f.Visible = true;
          f.DisplayLabel = QString::fromUtf8(r);
        }
    }
  };
  // The control column follows the product of the current item.
  for (TTovQuery* q : {queGri, queGriAgrupado}) {
    const auto depois = q->AfterScroll;
    q->AfterScroll = [this, depois](db::DataSet& ds) {
      if (depois) depois(ds);
      queGriProdutoChange(ds);
    };
  }
  // "Ver Produtos" is this screen's; a click in the order grid regroups.
  disconnect(popVerProdutos, &QAction::triggered, this, nullptr);
  connect(popVerProdutos, &QAction::triggered, this, [this] { Protegido([this] { popVerProdutosClick(); }); });
  connect(griSel, &QAbstractItemView::clicked, this, [this] { Protegido([this] { griSelMouseUp(); }); });
  // A title click sorts the items (the hub's rule) only while they are not
  // grouped.
  disconnect(griAP->horizontalHeader(), &QHeaderView::sectionClicked, this, nullptr);
  connect(griAP->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) {
    Protegido([this, c] {
      if (Agrupado) return;
      if (db::Field* f = griAP->CampoDaColuna(c)) griAPTitleButtonClick(f->FieldName());
    });
  });
  // The sort column's title follows the screen's title rule.
  new TCorTituloOrdem(griAP->horizontalHeader(), [this](int secao) {
    QColor fundo, fonte;
    db::Field* f = griAP->CampoDaColuna(secao);
    if (!f || !griAPCalcTitleAttributes(f->FieldName(), fundo, fonte)) return -1;
    return OrdemItens.Desc ? 0 : 1;
  });
  AplicaCoresItens();
}

bool TfrmSelPed::griAPCalcTitleAttributes(const QString& campo, QColor& fundo, QColor& fonte) const {
  if (Agrupado || campo.compare(OrdemItens.Coluna, Qt::CaseInsensitive) != 0) return false;
  const QPalette& p = griAP->palette();
  fundo = OrdemItens.Desc ? p.color(QPalette::Dark) : p.color(QPalette::Highlight);
  fonte = p.color(QPalette::HighlightedText);
  return true;
}

void TfrmSelPed::queGriProdutoChange(db::DataSet& ds) {
  db::Field* controle = ds.FindField(QStringLiteral("CONTROLE"));
  if (!controle) return;
  controle->Visible = DmTSI().ParamLogico(QStringLiteral("UTILIZACONTROLE")) == QLatin1String("S");
  if (!controle->Visible || ds.IsEmpty()) return;
  const qint64 produto = conv::Inteiro(ds, "CODPROD");
  const auto linhas = conv::Linhas(DmTSI().dba,
                                   QStringLiteral("SELECT TIPCONTEST, TITCONTEST FROM TGFPRO WHERE CODPROD = :CODPROD"),
                                   {{QStringLiteral("CODPROD"), conv::Int(produto)}});
  const QVariantMap p = linhas.isEmpty() ? QVariantMap() : linhas.first();
  controle->DisplayLabel = pedidos::RotuloControle(conv::Texto(p, "TIPCONTEST"), conv::TextoBruto(p, "TITCONTEST"));
}

void TfrmSelPed::CalculaEstoqueSaldo(db::DataSet& ds) {
  const double estoque = EstoqueDisponivel(ds);
  ds.FieldByName(QStringLiteral("ESTOQUE")).SetAsFloat(estoque);
  const num::Decimal est = num::Decimal::De(estoque).Arredonda(6), qtd = Qtd(ds, "QUANTIDADE");
  num::Decimal saldo = est;
  const bool reservado = conv::Texto(ds, "RESERVA") == QLatin1String("S");
  const bool pendente = conv::Texto(ds, "PENDENTE") != QLatin1String("N");
  if (!reservado && pendente) saldo = Letra == QLatin1Char('P') ? est - qtd : est + qtd;
  ds.FieldByName(QStringLiteral("SALDO")).SetAsFloat(saldo.Valor());
  if (db::Field* q = ds.FindField(QStringLiteral("QUANTIDADE")); q && !q->OnGetText)
    q->OnGetText = [&ds](const db::Field& c, QString& t, bool) {
      const db::Field* p = ds.FindField(QStringLiteral("PENDENTE"));
      const bool naoPendente = p && p->AsString().trimmed() == QLatin1String("N");
      t = naoPendente ? QStringLiteral("0")
                      : QLocale(QLocale::Portuguese, QLocale::Brazil).toString(c.AsFloat(), 'f', 6).remove(
                            QRegularExpression(QStringLiteral(",?0+$")));
    };
}

void TfrmSelPed::MontaGradeItens() {
  if (!popVerProdutos->isChecked() || !TemDados(queSel)) return;
  QStringList notas;
  for (int l : Marcadas()) notas << QString::number(NuNotaDaLinha(l));
  if (chkAgrupar->isChecked() && notas.size() > 1) {
    // The marked orders' codes are numbers read from the list.
    queGriAgrupado->Close();
    queGriAgrupado->SQL = SQLGriAgrupado;
    for (QString& l : queGriAgrupado->SQL)
      l.replace(QStringLiteral("= :NUNOTA"), QStringLiteral("IN (") + notas.join(QLatin1Char(',')) + QLatin1Char(')'));
    queGriAgrupado->Open();
    griAP->SetDataSet(queGriAgrupado);
    AplicaCoresItens();
    griAP->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Agrupado = true;
    return;
  }
  if (Agrupado) queGriAgrupado->Close();
  Agrupado = false;
  griAP->SetDataSet(queGri);
  AplicaCoresItens();
  if (PermiteCorte) griAP->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                           QAbstractItemView::AnyKeyPressed);
  TfrmSelecao::popVerProdutosClick();
}

void TfrmSelPed::AplicaCoresItens() {
  if (!griAP->Modelo()) return;
  griAP->Modelo()->CellStyle = [this](const db::Field& campo, int linha, int papel) -> QVariant {
    db::DataSet* q = Agrupado ? static_cast<db::DataSet*>(queGriAgrupado) : static_cast<db::DataSet*>(queGri);
    if (!q->Active()) return {};
    auto valor = [&](const char* c) {
      const int i = q->FieldNames().indexOf(QLatin1String(c));
      return i < 0 ? QString() : q->ValueAt(linha, i).toString().trimmed();
    };
    // Inactive products in red.
    if (papel == Qt::ForegroundRole) {
      const QColor c = selecao::CorFonteItem(valor("ATIVO"));
      return c.isValid() ? QVariant(c) : QVariant();
    }
    if (papel != Qt::BackgroundRole) return {};
    // The button face where nothing can be typed: every cell of the grouped
    // items, the read-only cells and the cells of kit components.
    const bool fechada = Agrupado || campo.ReadOnly || !PermiteCorte || valor("USOPROD") == QLatin1String("D");
    return fechada ? QVariant(griAP->palette().color(QPalette::Button)) : QVariant();
  };
}

void TfrmSelPed::chkAgruparClick() { MontaGradeItens(); }

void TfrmSelPed::griSelMouseUp() {
  if (chkAgrupar->isChecked()) MontaGradeItens();
}

void TfrmSelPed::popVerProdutosClick() {
  if (popVerProdutos->isChecked()) {
    pnlProdutos->setVisible(true);
    MontaGradeItens();
    return;
  }
  pnlProdutos->setVisible(false);
  if (Agrupado) queGriAgrupado->Close();
  queGri->Close();
}

void TfrmSelPed::CriaCorte() {
  CriaPainelItens();
  TDmTSI& dm = DmTSI();
  const TModulosDV& m = dm.ChavesDV.Modulos;
  OpcaoSafra = m.Safra;
  bool inc = false, alt = false, exc = false, prop = false, esp = false;
  dm.PegaAcessoForm(QStringLiteral("TfrmCortePedidos"), inc, alt, exc, prop, esp);
  PermiteCorte = m.Safra || m.Armazem || inc;

  popFicaPendente = popCorte->addAction(QStringLiteral("Fica pendente"));
  popFicaPendente->setObjectName(QStringLiteral("popFicaPendente"));
  popFicaPendente->setCheckable(true);
  popFicaPendente->setChecked(true);
  // The click runs the handler, which flips the mark itself.
  connect(popFicaPendente, &QAction::triggered, this, [this] {
    popFicaPendente->setChecked(!popFicaPendente->isChecked());
    popFicaPendenteClick();
  });
  popVerObs = popCorte->addAction(QStringLiteral("Ver observação..."));
  popVerObs->setObjectName(QStringLiteral("popVerObs"));
  connect(popVerObs, &QAction::triggered, this, [this] { Protegido([this] { popVerObsClick(); }); });
  connect(popCorte, &QMenu::aboutToShow, this, [this] { Protegido([this] { popCortePopup(); }); });
  // Without cutting the item grid has no cut menu.
  if (!PermiteCorte) {
    griAP->setContextMenuPolicy(Qt::NoContextMenu);
    return;
  }

  // The cut and the pending flag of the edited item (old NUNOTA and
  // SEQUENCIA); for the grain-storage letters the typed value is what is
  // transported.
  updCorte = new db::UpdateSQL(this);
  updCorte->setObjectName(QStringLiteral("updCorte"));
  updCorte->ModifySQL = {
      QStringLiteral("UPDATE TGFITE SET"),
      Transporta(Letra) ? QStringLiteral("QTDCONFERIDA = QTDNEG - QTDENTREGUE - :QTDCONFERIDA,")
                        : QStringLiteral("QTDCONFERIDA = :QTDCONFERIDA,"),
      QStringLiteral("FATURAR = :FATURAR"),
      QStringLiteral("WHERE NUNOTA = :OLD_NUNOTA AND SEQUENCIA = :OLD_SEQUENCIA")};
  queGri->UpdateObject = updCorte;
  queGri->SetCachedUpdates(true);
  queGri->BeforeEdit = [this](db::DataSet&) { queGriBeforeEdit(); };
  queGri->AfterEdit = [this](db::DataSet&) { queGriAfterEdit(); };
  queGri->BeforePost = [this](db::DataSet&) { queGriBeforePost(); };
  queGri->AfterPost = [this](db::DataSet&) { queGriAfterPost(); };
  // Only the cut and the pending flag are typed; the rest stays read-only.
  const auto definidos = queGri->OnFieldsDefined;
  queGri->OnFieldsDefined = [this, definidos](db::DataSet& ds) {
    if (definidos) definidos(ds);
    for (int i = 0; i < ds.FieldCount(); ++i) {
      db::Field& f = ds.Fields(i);
      const QString n = f.FieldName().toUpper();
      const bool corte = n == QLatin1String("QTDCONFERIDA") || n == QLatin1String("QTDCONFERIDAUA");
      f.ReadOnly = !(corte || n == QLatin1String("FATURAR"));
    }
    if (db::Field* f = ds.FindField(QStringLiteral("QTDCONFERIDA"))) {
      f->Visible = true;
      f->DisplayLabel = Transporta(Letra) ? QStringLiteral("Qtd.a Transportar") : QStringLiteral("Qtd Corte");
      f->OnValidate = [this](db::Field& c) { queGriQTDCONFERIDAValida(c); };
      f->OnGetText = [this](const db::Field& c, QString& t, bool) { t = queGriQTDCONFERIDAGetText(c); };
    }
    if (db::Field* f = ds.FindField(QStringLiteral("FATURAR"))) {
      f->Visible = true;
      f->DisplayLabel = QStringLiteral("Fica Pendente");
    }
  };
  auto* enter = new QShortcut(QKeySequence(Qt::Key_Return), griAP, nullptr, nullptr, Qt::WidgetShortcut);
  connect(enter, &QShortcut::activated, this, [this] { Protegido([this] { griAPKeyPress(Qt::Key_Return); }); });
  enter->setEnabled(OpcaoSafra);
}

void TfrmSelPed::queGriBeforeEdit() {
  if (conv::Texto(*queGri, "USOPROD") == QLatin1String("D"))
    throw Exception(QStringLiteral("Não é permitido alterar componente."));
}

void TfrmSelPed::queGriAfterEdit() {
  const qint64 nuNota = conv::Inteiro(*queGri, "NUNOTA");
  const QString marcar = conv::Texto(DadosPedido(nuNota), "MARCARNAOPENDENTE");
  db::Field& faturar = queGri->FieldByName(QStringLiteral("FATURAR"));
  const QString novo = pedidos::FaturarAlinhado(faturar.AsString().trimmed(), marcar, popFicaPendente->isChecked());
  if (novo != faturar.AsString().trimmed()) faturar.SetAsString(novo);
}

void TfrmSelPed::queGriQTDCONFERIDAValida(db::Field& campo) {
  pedidos::TCorteItem c;
  c.Corte = campo.IsNull() ? num::Decimal() : num::Decimal::De(campo.AsFloat()).Arredonda(6);
  c.Negociada = Qtd(*queGri, "QTDNEGOCIADA");
  c.Entregue = Qtd(*queGri, "QTDENTREGUE");
  c.Safra = OpcaoSafra;
  c.Letra = Letra;
  if (WMSAtivo && Letra == QLatin1Char('P')) c.EnviadaWMS = Qtd(*queGri, "QTDWMS");
  const pedidos::TResultadoCorte r = pedidos::ValidaCorte(c);
  if (!r.Recusa.isEmpty()) throw Exception(r.Recusa);
  if (r.NovaNegociada) {
    // RD-8: the item's negotiated quantity follows the cut (this item only).
    DmTSI().dba.ExecSQL(
        QStringLiteral("UPDATE TGFITE SET QTDNEG = :QTDNEG WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
        {{QStringLiteral("QTDNEG"), conv::Num(r.NovaNegociada->Valor())},
         {QStringLiteral("NUNOTA"), conv::Int(conv::Inteiro(*queGri, "NUNOTA"))},
         {QStringLiteral("SEQUENCIA"), conv::Int(conv::Inteiro(*queGri, "SEQUENCIA"))}});
  }
}

QString TfrmSelPed::queGriQTDCONFERIDAGetText(const db::Field& campo) const {
  // With the crop option a cut shows what is left to transport.
  if (OpcaoSafra && !campo.IsNull() && campo.AsFloat() > 0) {
    const num::Decimal resto = Qtd(*queGri, "QTDNEGOCIADA") - Qtd(*queGri, "QTDENTREGUE") -
                               num::Decimal::De(campo.AsFloat()).Arredonda(6);
    return QLocale(QLocale::Portuguese, QLocale::Brazil).toString(resto.Valor(), 'f', 0);
  }
  return campo.IsNull() ? QString() : campo.AsString();
}

void TfrmSelPed::queGriBeforePost() {
  if (!TravaFatRatFre) return;
  const QVariantMap p = DadosPedido(conv::Inteiro(*queGri, "NUNOTA"));
  const qint64 ordem = conv::Inteiro(p, "ORDEMCARGA");
  if (ordem != 0 &&
      RegistroDmOrdemCarga::Instancia().FreteRateado(static_cast<int>(conv::Inteiro(p, "CODEMP")), ordem))
    throw Exception(QStringLiteral("Ordem de Carga Finalizada/Frete Rateado. Não pode sofrer alterações."));
}

void TfrmSelPed::queGriAfterPost() {
  db::DataSet& q = *queGri;
  const qint64 nuNota = conv::Inteiro(q, "NUNOTA");
  int sequencia = static_cast<int>(conv::Inteiro(q, "SEQUENCIA"));
  // With the crop option the items below without a cut are cut whole
  // (posted without this handler; the current row comes back).
  if (OpcaoSafra) {
    const auto depois = q.AfterPost;
    q.AfterPost = nullptr;
    struct Volta {
      db::DataSet& q;
      std::function<void(db::DataSet&)> f;
      ~Volta() { q.AfterPost = f; }
    } volta{q, depois};
    const int linha = q.CurrentRow();
    bool mudou = false;
    for (; !q.Eof(); q.Next()) {
      if (!Qtd(q, "QTDCONFERIDA").Zero()) continue;
      q.Edit();
      q.FieldByName(QStringLiteral("QTDCONFERIDA"))
          .SetAsFloat((Qtd(q, "QTDNEGOCIADA") - Qtd(q, "QTDENTREGUE")).Valor());
      q.Post();
      mudou = true;
    }
    q.SetRecNo(linha + 1);
    if (mudou) sequencia = 0;
  }
  bool propagou = false;
  {
    // The cut and its kit components in one transaction.
    db::Transaction t(DmTSI().dba);
    queGri->ApplyUpdates();
    propagou = DmKit().PropagaCorteComponentes(nuNota, sequencia);
    t.Commit();
  }
  queGri->CommitUpdates();
  if (propagou || OpcaoSafra) popVerProdutosClick();
}

void TfrmSelPed::popCortePopup() {
  const bool aberta = queGri->Active();
  for (QAction* a : {popCortarTudo, popCortarInativos, popFaturarTudo}) a->setEnabled(aberta);
  popVerObs->setEnabled(aberta);
  QString marcar;
  if (TemDados(queSel)) marcar = conv::Texto(DadosPedido(conv::Inteiro(*queSel, "NUNOTA")), "MARCARNAOPENDENTE");
  popFicaPendente->setVisible(marcar == QLatin1String("N"));
}

void TfrmSelPed::popFicaPendenteClick() { popFicaPendente->setChecked(!popFicaPendente->isChecked()); }

void TfrmSelPed::popVerObsClick() {
  if (!TemDados(queGri)) return;
  const QString obs =
      DmTSI()
          .dba
          .SelectValue(QStringLiteral("SELECT OBSERVACAO FROM TGFITE WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
                       {{QStringLiteral("NUNOTA"), conv::Int(conv::Inteiro(*queGri, "NUNOTA"))},
                        {QStringLiteral("SEQUENCIA"), conv::Int(conv::Inteiro(*queGri, "SEQUENCIA"))}})
          .toString();
  ui::ShowMessage(obs.trimmed().isEmpty() ? QStringLiteral("Sem observação") : obs);
}

void TfrmSelPed::griAPKeyPress(int tecla) {
  // With the crop option Enter posts the current row.
  if (OpcaoSafra && (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) && conv::EmEdicao(*queGri)) queGri->Post();
}
