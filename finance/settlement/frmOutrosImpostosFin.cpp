#include "finance/settlement/frmOutrosImpostosFin.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/componentes/listaDelegate.h"
#include "base/conversoes.h"
#include "base/frmPesq.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/GridModel.h"
#include "platform/db/Query.h"
#include "platform/num/Decimal.h"
#include "platform/ui/Dialogs.h"

namespace frmOutrosImpostosFinLocal {

const QString kForm = QStringLiteral("OUTIMPF");
const QStringList kNomesTipo{QStringLiteral("Incluso"), QStringLiteral("Retido"), QStringLiteral("Somar")};
const QList<int> kCodigosTipo{0, -1, 1};

void Escreve(db::Field& f, const QVariant& v) {
  const bool ro = f.ReadOnly;
  f.ReadOnly = false;
  f.SetValue(v);
  f.ReadOnly = ro;
}

}  // namespace frmOutrosImpostosFinLocal

namespace fimf = frmOutrosImpostosFinLocal;

std::function<int(TfrmOutrosImpostosFin&)> TfrmOutrosImpostosFin::ExecutaModal = [](TfrmOutrosImpostosFin& d) {
  return d.exec();
};
std::function<int(TfrmPesq&)> TfrmOutrosImpostosFin::MostraPesquisa = [](TfrmPesq& p) { return p.exec(); };

TfrmOutrosImpostosFin::TfrmOutrosImpostosFin(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmOutrosImpostosFin"));
  setWindowTitle(QStringLiteral("Financeiro - Outros Impostos"));
  btnOK->hide();
  btnCancela->hide();
  btnHelp->hide();
  TDmTSI& dm = DmTSI();

  queTGFIMC = new db::Query(this, &dm.dba);
  queTGFIMC->setObjectName(QStringLiteral("queTGFIMC"));
  queTGFIMC->SQL = {QStringLiteral("SELECT CODIMP, NOMEIMP ,CALCBASEMENSAL FROM TGFIMC WHERE ATIVO = 'S' AND CODIMP >= 0 ORDER BY 1")};
  queTGFIMC->AfterOpen = [](db::DataSet& d) {
    d.FieldByName(QStringLiteral("CODIMP")).DisplayLabel = QStringLiteral("Código Imposto");
    d.FieldByName(QStringLiteral("NOMEIMP")).DisplayLabel = QStringLiteral("Nome Imposto");
    d.FieldByName(QStringLiteral("CALCBASEMENSAL")).DisplayLabel = QStringLiteral("Calcular com Base Mensal");
  };

  queTGFIMF = new db::Query(this, &dm.dba);
  queTGFIMF->setObjectName(QStringLiteral("queTGFIMF"));
  queTGFIMF->AddLookupField(QStringLiteral("Imposto"), db::FieldType::String, 40, QStringLiteral("CODIMP"), queTGFIMC,
                            QStringLiteral("CODIMP"), QStringLiteral("NOMEIMP"));
  struct Def {
    const char* nome;
    const char* rotulo;
    db::FieldType tipo;
  };
  const Def defs[] = {{"TIPIMP", "Tipo de Imposto", db::FieldType::Integer}, {"BASE", "Base", db::FieldType::Float},
                      {"ALIQUOTA", "Alíquota", db::FieldType::Float},         {"VALOR", "Valor", db::FieldType::Float},
                      {"DIGITADO", "Digitado", db::FieldType::String},        {"CODIMP", "Imposto", db::FieldType::Integer},
                      {"NUFIN", "", db::FieldType::Integer}};
  for (const Def& d : defs) {
    db::Field& f = queTGFIMF->AddField(QLatin1String(d.nome), d.tipo, d.tipo == db::FieldType::String ? 1 : 0, true);
    f.DisplayLabel = QString::fromUtf8(d.rotulo);
  }
  queTGFIMF->FieldByName(QStringLiteral("Imposto")).DisplayLabel = QStringLiteral("Imposto");
  queTGFIMF->FieldByName(QStringLiteral("Imposto")).ReadOnly = true;
  queTGFIMF->FieldByName(QStringLiteral("NUFIN")).Required = false;
  // A row without a tax is refused by the post's own check, with its message.
  queTGFIMF->FieldByName(QStringLiteral("CODIMP")).Required = false;
  queTGFIMF->FieldByName(QStringLiteral("NUFIN")).Visible = false;
  queTGFIMF->FieldByName(QStringLiteral("CODIMP")).Visible = false;
  queTGFIMF->FieldByName(QStringLiteral("DIGITADO")).ReadOnly = true;
  queTGFIMF->FieldByName(QStringLiteral("ALIQUOTA")).DisplayFormat = QStringLiteral("#0.00");
  for (const char* c : {"BASE", "VALOR"}) queTGFIMF->FieldByName(QLatin1String(c)).DisplayFormat = QStringLiteral("#,##0.00");
  queTGFIMF->FieldByName(QStringLiteral("TIPIMP")).Alignment = Qt::AlignLeft | Qt::AlignVCenter;
  queTGFIMF->FieldByName(QStringLiteral("ALIQUOTA")).OnValidate = [](db::Field& f) {
    if (f.IsNull()) return;
    const num::Decimal v = num::Decimal::De(f.AsFloat());
    if (v < num::Decimal::DeUnidades(1, 2) || v > num::Decimal::DeUnidades(9999, 2))
      throw Exception(QStringLiteral("%1 não é um valor válido. Informe um valor entre 0,01 e 99,99.")
                          .arg(v.TextoRegional(2, false)));
  };
  queTGFIMF->FieldByName(QStringLiteral("CODIMP")).OnValidate = [](db::Field& f) {
    if (f.IsNull()) return;
    if (f.AsInteger() < 1 || f.AsInteger() > 32500)
      throw Exception(QStringLiteral("%1 não é um valor válido. Informe um valor entre 1 e 32500.").arg(f.AsInteger()));
  };
  for (const char* c : {"BASE", "ALIQUOTA"}) {
    const QString campo = QLatin1String(c);
    queTGFIMF->FieldByName(campo).OnSetText = [this, campo](db::Field&, const QString& t) {
      queTGFIMFALIQUOTASetText(campo, t);
    };
  }
  db::Field& tipImp = queTGFIMF->FieldByName(QStringLiteral("TIPIMP"));
  tipImp.OnGetText = [](const db::Field& f, QString& t, bool) {
    if (f.IsNull()) return;
    const int i = static_cast<int>(fimf::kCodigosTipo.indexOf(static_cast<int>(f.AsInteger())));
    t = i >= 0 ? fimf::kNomesTipo[i] : QString::number(f.AsInteger());
  };
  tipImp.OnSetText = [](db::Field& f, const QString& t) {
    const int i = static_cast<int>(fimf::kNomesTipo.indexOf(t.trimmed()));
    if (i >= 0) f.SetAsInteger(fimf::kCodigosTipo[i]);
    else f.SetAsString(t);
  };
  queTGFIMF->OnNewRecord = [this](db::DataSet& d) { queTGFIMFNewRecord(d); };
  queTGFIMF->BeforePost = [this](db::DataSet& d) { queTGFIMFBeforePost(d); };

  auto* layout = new QVBoxLayout(pnlCentro);
  navImposto = new QWidget(pnlCentro);
  navImposto->setObjectName(QStringLiteral("navImposto"));
  auto* nav = new QHBoxLayout(navImposto);
  nav->setContentsMargins(0, 0, 0, 0);
  auto botao = [&](const char* nome, const char* dica, QStyle::StandardPixmap icone, std::function<void()> f) {
    auto* b = new QToolButton(navImposto);
    b->setObjectName(QString::fromLatin1(nome));
    b->setToolTip(QString::fromUtf8(dica));
    b->setIcon(style()->standardIcon(icone));
    b->setAutoRaise(true);
    connect(b, &QToolButton::clicked, this, [f] { Protegido(f); });
    nav->addWidget(b);
  };
  botao("navPrimeiro", "Primeiro", QStyle::SP_MediaSkipBackward, [this] { queTGFIMF->First(); });
  botao("navAnterior", "Anterior", QStyle::SP_MediaSeekBackward, [this] { queTGFIMF->Prior(); });
  botao("navProximo", "Próximo", QStyle::SP_MediaSeekForward, [this] { queTGFIMF->Next(); });
  botao("navUltimo", "Último", QStyle::SP_MediaSkipForward, [this] { queTGFIMF->Last(); });
  botao("navIncluir", "Incluir", QStyle::SP_FileIcon, [this] { queTGFIMF->Append(); });
  botao("navExcluir", "Excluir", QStyle::SP_TrashIcon, [this] { queTGFIMF->Delete(); });
  botao("navGravar", "Gravar", QStyle::SP_DialogApplyButton, [this] { queTGFIMF->Post(); });
  botao("navCancelar", "Cancelar", QStyle::SP_DialogCancelButton, [this] { queTGFIMF->Cancel(); });
  botao("navAtualizar", "Atualizar", QStyle::SP_BrowserReload, [this] { navImpostoRefresh(); });
  nav->addStretch();
  layout->addWidget(navImposto);
  griImposto = new QTableView(pnlCentro);
  griImposto->setObjectName(QStringLiteral("griImposto"));
  modImposto = new db::GridModel(queTGFIMF, this);
  griImposto->setModel(modImposto);
  griImposto->horizontalHeader()->setSectionsClickable(true);
  connect(griImposto->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int col) {
    Protegido([this, col] {
      if (db::Field* f = modImposto->FieldAt(col)) griImpostoTitleButtonClick(f->FieldName());
    });
  });
  connect(griImposto, &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
    Protegido([this, i] {
      db::Field* f = modImposto->FieldAt(i.column());
      if (!f || !editavel_) return;
      if (queTGFIMF->RecNo() != i.row() + 1) {
        queTGFIMF->CheckBrowseMode();
        queTGFIMF->SetRecNo(i.row() + 1);
      }
      if (f->FieldName() == QLatin1String("Imposto") && pesquisa_) looImpCustomDlg();
      else if (f->FieldName() == QLatin1String("TIPIMP")) griImposto->edit(i);
    });
  });
  auto* tipo = new TListaDelegate(fimf::kNomesTipo, griImposto);
  connect(modImposto, &QAbstractItemModel::modelReset, this, [this, tipo] {
    for (int c = 0; c < modImposto->columnCount(); ++c) {
      db::Field* f = modImposto->FieldAt(c);
      griImposto->setItemDelegateForColumn(c, f && f->FieldName() == QLatin1String("TIPIMP") ? tipo : nullptr);
    }
    griImposto->resizeColumnsToContents();
  });
  layout->addWidget(griImposto);
  connect(this, &QDialog::finished, this, [this] { FormClose(); });
  resize(620, 300);
  FormCreate();
}

TfrmOutrosImpostosFin::~TfrmOutrosImpostosFin() = default;

void TfrmOutrosImpostosFin::FormCreate() {
  TfTovOkCan::FormCreate();
  ordem_.descendente = false;
  LeConfiguracao();
}

void TfrmOutrosImpostosFin::LeConfiguracao() { ordem_.LeConfiguracao(DmTSI(), fimf::kForm, QStringLiteral("CODIMP")); }

void TfrmOutrosImpostosFin::GravaConfiguracao() { ordem_.GravaConfiguracao(DmTSI(), fimf::kForm); }

void TfrmOutrosImpostosFin::FormClose() {
  if (queTGFIMF->Active() && conv::EmEdicao(*queTGFIMF)) queTGFIMF->Cancel();
  GravaConfiguracao();
}

void TfrmOutrosImpostosFin::Reabre() {
  // The sort column is one of the table's own columns (checked against the
  // list below) before it reaches the SQL text.
  static const QStringList validas{QStringLiteral("NUFIN"), QStringLiteral("CODIMP"),   QStringLiteral("BASE"),
                                   QStringLiteral("VALOR"), QStringLiteral("ALIQUOTA"), QStringLiteral("TIPIMP"),
                                   QStringLiteral("DIGITADO")};
  const QString coluna = validas.contains(ordem_.coluna.toUpper()) ? ordem_.coluna.toUpper() : QStringLiteral("CODIMP");
  queTGFIMF->Close();
  queTGFIMF->RequestLive = editavel_;
  QString onde = QStringLiteral("NUFIN = :NUFIN");
  if (!titulos_.isEmpty()) {
    QStringList marcas;
    for (int i = 0; i < titulos_.size(); ++i) marcas << QStringLiteral(":T%1").arg(i);
    onde = QStringLiteral("NUFIN IN ( ") + marcas.join(QStringLiteral(", ")) + QLatin1Char(')');
  }
  queTGFIMF->SQL = {QStringLiteral("SELECT * FROM TGFIMF WHERE"), onde,
                    QStringLiteral("ORDER BY ") + coluna + (ordem_.descendente ? QStringLiteral(" Desc") : QString())};
  if (titulos_.isEmpty()) queTGFIMF->ParamByName(QStringLiteral("NUFIN")).SetAsInteger(nuFin_);
  for (int i = 0; i < titulos_.size(); ++i) queTGFIMF->ParamByName(QStringLiteral("T%1").arg(i)).SetAsInteger(titulos_[i]);
  queTGFIMF->Open();
}

void TfrmOutrosImpostosFin::AbreImpostos(const QString& lista, qint64 nuFin, bool editavel) {
  titulos_.clear();
  for (const QString& parte : lista.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    bool ok = false;
    const qint64 n = parte.trimmed().toLongLong(&ok);
    if (!ok) throw Exception(QStringLiteral("Número Único inválido: ") + parte.trimmed());
    titulos_ << n;
  }
  pesquisa_ = titulos_.isEmpty();
  nuFin_ = nuFin;
  editavel_ = editavel;
  queTGFIMC->Close();
  queTGFIMC->Open();
  Reabre();
  griImposto->setEditTriggers(editavel ? QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed |
                                             QAbstractItemView::SelectedClicked
                                       : QAbstractItemView::NoEditTriggers);
  QPalette p = griImposto->palette();
  p.setColor(QPalette::Base, editavel ? QColor(Qt::white) : palette().color(QPalette::Button));
  griImposto->setPalette(p);
  navImposto->setEnabled(editavel);
}

void TfrmOutrosImpostosFin::ExibeImpostos(const QString& lista, qint64 nuFin, bool editavel, QWidget* parent) {
  auto* f = new TfrmOutrosImpostosFin(parent);
  f->setAttribute(Qt::WA_DeleteOnClose);
  try {
    f->AbreImpostos(lista, nuFin, editavel);
  } catch (...) {
    delete f;
    throw;
  }
  ExecutaModal(*f);
}

void TfrmOutrosImpostosFin::ExibeImpostosTitulo(qint64 nuFin, bool editavel, QWidget* parent) {
  ExibeImpostos(QString(), nuFin, editavel, parent);
}

void TfrmOutrosImpostosFin::queTGFIMFNewRecord(db::DataSet& ds) {
  ds.FieldByName(QStringLiteral("NUFIN")).SetAsInteger(nuFin_);
  ds.FieldByName(QStringLiteral("TIPIMP")).SetAsInteger(-1);
  fimf::Escreve(ds.FieldByName(QStringLiteral("DIGITADO")), QStringLiteral("S"));
}

void TfrmOutrosImpostosFin::queTGFIMFALIQUOTASetText(const QString& campo, const QString& texto) {
  db::DataSet& d = *queTGFIMF;
  db::Field& f = d.FieldByName(campo);
  if (texto.trimmed().isEmpty()) f.Clear();
  else f.SetAsString(texto);
  const num::Decimal base = num::Decimal::De(d.FieldByName(QStringLiteral("BASE")).AsFloat());
  const num::Decimal aliquota = num::Decimal::De(d.FieldByName(QStringLiteral("ALIQUOTA")).AsFloat());
  d.FieldByName(QStringLiteral("VALOR")).SetAsFloat(base.Percentual(aliquota).Arredonda(2).Valor());
}

void TfrmOutrosImpostosFin::queTGFIMFBeforePost(db::DataSet& ds) {
  const qint64 codImp = ds.FieldByName(QStringLiteral("CODIMP")).AsInteger();
  if (codImp <= 0) throw Exception(QStringLiteral("Código Imposto inválido."));
  if (ds.FieldByName(QStringLiteral("ALIQUOTA")).AsFloat() < 0) throw Exception(QStringLiteral("Alíquota inválida."));
  if (ds.FieldByName(QStringLiteral("BASE")).AsFloat() <= 0) throw Exception(QStringLiteral("Base inválida."));
  if (ds.FieldByName(QStringLiteral("VALOR")).AsFloat() <= 0) throw Exception(QStringLiteral("Valor inválido."));
  // A monthly-base tax is computed, never typed, whichever way its code came.
  if (DmTSI()
          .dba
          .SelectValue(QStringLiteral("SELECT CALCBASEMENSAL FROM TGFIMC WHERE CODIMP = :CODIMP"),
                       {{QStringLiteral("CODIMP"), {codImp, db::FieldType::Integer}}})
          .toString()
          .trimmed() == QLatin1String("S"))
    throw Exception(QStringLiteral("Imposto calculado com Base Mensal não pode ser digitado nesta tela"));
  fimf::Escreve(ds.FieldByName(QStringLiteral("DIGITADO")), QStringLiteral("S"));
}

void TfrmOutrosImpostosFin::looImpCustomDlg() {
  TfrmPesq pesq;
  pesq.SetaDataSet(queTGFIMC);
  if (MostraPesquisa(pesq) != ui::mrOk || queTGFIMC->IsEmpty()) return;
  if (!conv::EmEdicao(*queTGFIMF)) queTGFIMF->Edit();
  if (queTGFIMC->FieldByName(QStringLiteral("CALCBASEMENSAL")).AsString().trimmed() != QLatin1String("N")) {
    ui::ShowMessage(QStringLiteral("Imposto calculado com Base Mensal não pode ser digitado nesta tela"));
    return;
  }
  queTGFIMF->FieldByName(QStringLiteral("CODIMP")).SetAsInteger(queTGFIMC->FieldByName(QStringLiteral("CODIMP")).AsInteger());
}

void TfrmOutrosImpostosFin::navImpostoRefresh() { Reabre(); }

void TfrmOutrosImpostosFin::griImpostoTitleButtonClick(const QString& campo) {
  if (conv::EmEdicao(*queTGFIMF)) throw Exception(QStringLiteral("Não é possível ordenar a Tabela, pois está em Edição."));
  if (campo == QLatin1String("Imposto")) throw Exception(QStringLiteral("Impossível ordenar por este campo !"));
  if (!queTGFIMF->Active()) return;
  ordem_.Reordena(campo, griImposto, [this] { Reabre(); });
}

bool TfrmOutrosImpostosFin::griImpostoCalcTitleAttributes(const QString& campo, QColor& fundo, QColor& fonte) const {
  return ordem_.Cores(campo, griImposto->palette(), fundo, fonte);
}
