/*
 * The dialog reads the item rows of the given orders, looks up an alternative unit for each and
 * writes one collector file per order number into the chosen folder. Exportar stores the orders
 * and loads the user's settings before it shows the dialog; btnOKClick then checks the folder,
 * reads, formats and writes, and starts the transfer program once per file. Each failed step
 * raises an exception, so the settings are saved and the dialog accepted only after all of them
 * succeeded. Callers reach the dialog through a registered service that builds a new one for each
 * export.
 */
#include "commercial/purchasing/frmExportaColetor.h"

#include <QActionGroup>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSaveFile>
#include <QToolButton>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/parametrosDV.h"
#include "base/servicos/ExportaColetor.h"
#include "commercial/purchasing/coletor.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"

namespace compras {

namespace {
namespace frmExportaColetor_cpp {

const QString kChave = QStringLiteral("estuexpc");

// Returns the rest of the first line that starts with the name and "=", ignoring case. With
// "PORTA" the line "PORTA=1" matches the prefix "PORTA=" and gives "1". A missing name gives an
// empty string, just like a name without a value.
QString Valor(const QStringList& linhas, const QString& nome) {
  const QString prefixo = nome + QLatin1Char('=');
  for (const QString& l : linhas)
    if (l.startsWith(prefixo, Qt::CaseInsensitive)) return l.mid(prefixo.size());
  return QString();
}

// The items of the orders, one file per order number, with the alternative
// unit of each item's unit and lot (or of the blank lot).
QList<QList<coletor::TItemColetor>> LeItens(db::Connection& c, const QList<qint64>& notas) {
  QList<QList<coletor::TItemColetor>> arquivos;
  // Without this return the query below would contain "IN ()", which is not valid SQL.
  if (notas.isEmpty()) return arquivos;
  QStringList marcas;
  conv::Binds binds;
  // Two orders give the marks ":N0, :N1" and the binds N0 and N1, so the numbers travel as
  // parameters and not as SQL text.
  for (int i = 0; i < notas.size(); ++i) {
    marcas << QStringLiteral(":N%1").arg(i);
    binds << qMakePair(QStringLiteral("N%1").arg(i), conv::Int(notas[i]));
  }
  db::Query q(nullptr, &c);
  // Only notes with STATUSNOTA 'L' give rows. The ordering by NUMNOTA keeps the rows of one number
  // together, which the grouping at the end of the loop depends on.
  q.SQL = QStringList{
      QStringLiteral("SELECT CAB.NUMNOTA, ITE.QTDNEG, ITE.CODPROD, ITE.CODVOL, ITE.CONTROLE, PRO.REFERENCIA"),
      QStringLiteral("FROM TGFCAB CAB, TGFITE ITE, TGFPRO PRO"),
      QStringLiteral("WHERE ITE.NUNOTA = CAB.NUNOTA AND PRO.CODPROD = ITE.CODPROD AND CAB.STATUSNOTA = 'L'"),
      QStringLiteral("  AND CAB.NUNOTA IN (") + marcas.join(QStringLiteral(", ")) + QLatin1Char(')'),
      QStringLiteral("ORDER BY CAB.NUMNOTA, PRO.REFERENCIA")};
  for (const auto& b : binds) q.ParamByName(b.first).SetValue(b.second.value);
  db::Query voa(nullptr, &c);
  voa.SQL = QStringList{QStringLiteral("SELECT CODBARRA, QUANTIDADE, DIVIDEMULTIPLICA FROM TGFVOA"),
                        QStringLiteral("WHERE CODPROD = :CODPROD AND CODVOL = :CODVOL AND CONTROLE = :CONTROLE")};
  q.Open();
  // The first row must open a list, since last() needs one to exist; -1 does this as long as no
  // order carries that number.
  qint64 anterior = -1;
  for (q.First(); !q.Eof(); q.Next()) {
    coletor::TItemColetor it;
    it.NumNota = q.FieldByName(QStringLiteral("NUMNOTA")).AsInteger();
    it.CodProd = static_cast<int>(q.FieldByName(QStringLiteral("CODPROD")).AsInteger());
    it.Referencia = q.FieldByName(QStringLiteral("REFERENCIA")).AsString();
    it.QtdNeg = num::Decimal::De(q.FieldByName(QStringLiteral("QTDNEG")).AsFloat());
    const QString codVol = q.FieldByName(QStringLiteral("CODVOL")).AsString();
    QString controle = q.FieldByName(QStringLiteral("CONTROLE")).AsString();
    // The blank lot is searched as a single space, the same value the fallback search uses.
    if (controle.isEmpty()) controle = QStringLiteral(" ");
    // Reuses one query for all the items. It stays open on the row found, because the caller reads
    // the unit's fields from it afterwards.
    auto procura = [&](const QString& ctl) {
      voa.Close();
      voa.ParamByName(QStringLiteral("CODPROD")).SetAsInteger(it.CodProd);
      voa.ParamByName(QStringLiteral("CODVOL")).SetAsString(codVol);
      voa.ParamByName(QStringLiteral("CONTROLE")).SetAsString(ctl);
      voa.Open();
      return !voa.Eof();
    };
    bool achou = procura(controle);
    // Only a lot that is not blank gets a second search: "A1" without a row is tried again as " ",
    // while a blank lot has already been searched that way.
    if (!achou && !controle.trimmed().isEmpty()) achou = procura(QStringLiteral(" "));
    // A unit without a bar code counts as not found, and the item keeps the defaults of its three
    // alternative fields.
    if (achou && !voa.FieldByName(QStringLiteral("CODBARRA")).AsString().trimmed().isEmpty()) {
      it.CodBarraAlt = voa.FieldByName(QStringLiteral("CODBARRA")).AsString();
      it.Quantidade = num::Decimal::De(voa.FieldByName(QStringLiteral("QUANTIDADE")).AsFloat());
      it.DivideMultiplica = voa.FieldByName(QStringLiteral("DIVIDEMULTIPLICA")).AsString();
    }
    voa.Close();
    // Order numbers 10, 10, 12 give two lists, of two items and one. A list is opened only
    // together with its first item, so none is ever empty.
    if (it.NumNota != anterior) arquivos << QList<coletor::TItemColetor>();
    anterior = it.NumNota;
    arquivos.last() << it;
  }
  return arquivos;
}

}  // namespace frmExportaColetor_cpp
}  // namespace

using namespace frmExportaColetor_cpp;

// The reference is to a static, so assigning to it changes the launcher for the whole process. The
// default does not wait for the program: true means that it started, not that the transfer ended.
std::function<bool(const QString&, const QStringList&)>& TfrmExportaColetor::Inicia() {
  static std::function<bool(const QString&, const QStringList&)> f = [](const QString& programa,
                                                                        const QStringList& argumentos) {
    return QProcess::startDetached(programa, argumentos);
  };
  return f;
}

TfrmExportaColetor::TfrmExportaColetor(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmExportaColetor"));
  setWindowTitle(QStringLiteral("Exportação para coletor"));
  setProperty("HelpContext", 1475);
  auto* form = new QFormLayout(pnlCentro);
  auto* linha = new QHBoxLayout;
  dirExportacao = new QLineEdit(pnlCentro);
  dirExportacao->setObjectName(QStringLiteral("dirExportacao"));
  btnPasta = new QToolButton(pnlCentro);
  btnPasta->setObjectName(QStringLiteral("btnPasta"));
  btnPasta->setText(QStringLiteral("..."));
  linha->addWidget(dirExportacao, 1);
  linha->addWidget(btnPasta);
  form->addRow(QStringLiteral("Diretório de destino:"), linha);
  popPorta = new QMenu(this);
  popPorta->setObjectName(QStringLiteral("popPorta"));
  auto* grupo = new QActionGroup(this);
  // Checking one port unchecks the other, so testing mnuCom1 alone is enough to know the port.
  grupo->setExclusive(true);
  mnuCom1 = popPorta->addAction(QStringLiteral("COM 1"));
  mnuCom1->setObjectName(QStringLiteral("mnuCom1"));
  mnuCom2 = popPorta->addAction(QStringLiteral("COM 2"));
  mnuCom2->setObjectName(QStringLiteral("mnuCom2"));
  for (QAction* a : {mnuCom1, mnuCom2}) {
    a->setCheckable(true);
    grupo->addAction(a);
  }
  mnuCom2->setChecked(true);
  btnOK->setText(QStringLiteral("Exp&ortar"));
  btnHelp->hide();
  resize(460, 120);
  // Cuts whatever the base class may have connected from this button to the dialog, so that a
  // click runs the export alone and a refused export cannot also close the dialog.
  disconnect(btnOK, nullptr, this, nullptr);
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  connect(btnPasta, &QToolButton::clicked, this, [this] {
    QString pasta = dirExportacao->text();
    if (ui::Ui().SelectDirectory(QStringLiteral("Diretório de destino"), pasta)) dirExportacao->setText(pasta);
  });
}

// Keeps the folder and port of a cancelled dialog too; after a successful export the flag prevents
// a second save.
TfrmExportaColetor::~TfrmExportaColetor() {
  if (!configuracaoGravada_)
    Ignora("TfrmExportaColetor", "as escolhas do usuário são só uma comodidade", [this] { GravaConfiguracao(); });
}

void TfrmExportaColetor::contextMenuEvent(QContextMenuEvent* e) { popPorta->popup(e->globalPos()); }

// A stored port other than "1", or none at all, selects COM 2.
void TfrmExportaColetor::CarregaConfiguracao() {
  TDmTSI& dm = DmTSI();
  QStringList linhas;
  dm.CarregarConfiguracao(dm.CodUsuLogado, kChave, linhas);
  dirExportacao->setText(Valor(linhas, QStringLiteral("dirExportacao")));
  (Valor(linhas, QStringLiteral("PORTA")) == QLatin1String("1") ? mnuCom1 : mnuCom2)->setChecked(true);
}

void TfrmExportaColetor::GravaConfiguracao() {
  // Set before the save is attempted, so the destructor does not repeat one that failed.
  configuracaoGravada_ = true;
  if (!DmTSIExiste()) return;
  TDmTSI& dm = DmTSI();
  dm.SalvarConfiguracao(dm.CodUsuLogado, kChave,
                        {QStringLiteral("dirExportacao=") + dirExportacao->text(),
                         QStringLiteral("PORTA=") + (mnuCom1->isChecked() ? QStringLiteral("1") : QStringLiteral("2"))});
}

void TfrmExportaColetor::Exportar(const QList<qint64>& notas) {
  Notas = notas;
  CarregaConfiguracao();
  exec();
}

void TfrmExportaColetor::btnOKClick() {
  const QString pasta = dirExportacao->text().trimmed();
  const QFileInfo info(pasta);
  // The folder must exist and be a folder: the files are never written
  // beside a mistyped path.
  if (pasta.isEmpty() || !info.exists() || !info.isDir())
    throw Exception(QStringLiteral("Informe o Diretório de destino!"));
  TDmTSI& dm = DmTSI();
  const QList<QList<coletor::TItemColetor>> arquivos = LeItens(dm.dba, Notas);
  // Every record is made before a file is written: a value that does not
  // fit refuses the export as a whole.
  QList<QPair<QString, QByteArray>> conteudos;
  // Taking the first item is valid because LeItens never returns an empty list.
  for (const auto& itens : arquivos)
    conteudos << qMakePair(QDir(pasta).filePath(coletor::NomeArquivo(itens.first().NumNota)), coletor::Arquivo(itens));
  ArquivosGerados.clear();
  for (const auto& c : conteudos) {
    // QSaveFile replaces the target only at commit, so a failed write leaves an earlier file of
    // that name intact. Files already committed in this loop remain.
    QSaveFile f(c.first);
    if (!f.open(QIODevice::WriteOnly) || f.write(c.second) != c.second.size() || !f.commit())
      throw Exception(QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(c.first, f.errorString()));
    ArquivosGerados << c.first;
  }
  if (ArquivosGerados.isEmpty()) throw Exception(QStringLiteral("O pedido não tem itens para exportar."));
  // Checked after the writing on purpose of the message: the files already exist, and the user is
  // told where they are.
  const QString programa = dm.ParamTexto(QLatin1String(dv::kProgramaColetor)).trimmed();
  if (programa.isEmpty())
    throw Exception(QStringLiteral("Arquivo gravado em %1, mas o programa de transferência do coletor não está configurado"
                                   " (parâmetro %2).")
                        .arg(ArquivosGerados.join(QStringLiteral(", ")), QLatin1String(dv::kProgramaColetor)));
  const int porta = mnuCom1->isChecked() ? 1 : 2;
  for (const QString& arquivo : ArquivosGerados) {
    const QStringList args = coletor::ArgumentosTransferencia(porta, QDir::toNativeSeparators(arquivo));
    if (!Inicia()(programa, args))
      throw Exception(QStringLiteral("Não foi possível executar o comando ") + programa + QLatin1Char(' ') +
                      args.join(QLatin1Char(' ')));
  }
  ui::ShowMessage(QStringLiteral("Exportação concluída!"));
  GravaConfiguracao();
  accept();
}

namespace {
namespace frmExportaColetor_cpp {

// The service base class and the dialog share a name, so the qualifiers tell the global one from
// the one in compras. The dialog lives on the stack and is destroyed, saving its settings if
// needed, before the call returns.
class TExportaColetorServico : public ::TfrmExportaColetor {
 public:
  using ::TfrmExportaColetor::TfrmExportaColetor;
  void Exportar(const QList<qint64>& notas) override {
    compras::TfrmExportaColetor d;
    d.Exportar(notas);
  }
};

}  // namespace frmExportaColetor_cpp
}  // namespace

void RegistraExportaColetor() {
  RegistroFrmExportaColetor::Registra([] { return new TExportaColetorServico(QCoreApplication::instance()); });
}

}  // namespace compras
