/*
 * Manages the list of files attached to one record and opens them with their associated program.
 * AbreAnexos must come first: it stores the record's key, which new rows copy, and opens the query
 * with the same values. The navigator buttons drive that query directly, while its events fill in
 * the key, the time and the user and reload the list after an insert. Every close through done
 * passes PodeFechar, which settles a row still being edited.
 */
#include "base/frmAnexos.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/componentes/TovGrade.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"

namespace {

// Files that would run code instead of showing a document.
bool Executavel(const QFileInfo& info) {
  // Compared with the last suffix only, in lower case: "contrato.pdf.EXE" gives "exe" and is
  // caught. The test needs no existing file, because it looks at the name alone.
  static const QStringList tipos = {
      QStringLiteral("exe"), QStringLiteral("com"), QStringLiteral("bat"), QStringLiteral("cmd"), QStringLiteral("msi"),
      QStringLiteral("scr"), QStringLiteral("pif"), QStringLiteral("vbs"), QStringLiteral("vbe"), QStringLiteral("js"),
      QStringLiteral("jse"), QStringLiteral("wsf"), QStringLiteral("wsh"), QStringLiteral("hta"), QStringLiteral("cpl"),
      QStringLiteral("jar"), QStringLiteral("sh"), QStringLiteral("ps1"), QStringLiteral("lnk"), QStringLiteral("reg"),
      QStringLiteral("dll"), QStringLiteral("desktop"), QStringLiteral("app"), QStringLiteral("appimage"),
      QStringLiteral("run"), QStringLiteral("py"), QStringLiteral("pl")};
  if (tipos.contains(info.suffix().toLower())) return true;
  // The isFile test keeps folders out, since on Unix a folder's search permission also reads as
  // executable.
  return info.isFile() && info.isExecutable();
}

void Erro(const QString& texto) { ui::MessageDlg(texto, ui::MsgDlgType::Error, ui::mbOK); }

}  // namespace

TfrmAnexos::TfrmAnexos(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmAnexos"));
  setWindowTitle(QStringLiteral("Documentos Anexados"));
  resize(607, 364);
  HelpContext = 1268;

  queAnexos = new db::Query(this, &DmTSI().dba);
  queAnexos->setObjectName(QStringLiteral("queAnexos"));
  queAnexos->RequestLive = true;
  queAnexos->SQL << QStringLiteral("SELECT *") << QStringLiteral("FROM TSIATA") << QStringLiteral("WHERE TIPO = :TIPO")
                 << QStringLiteral("AND CODATA = :CODIGO") << QStringLiteral("AND SEQUENCIA = :SEQUENCIA")
                 << QStringLiteral("AND SEQUENCIAPR = :SEQUENCIAPR") << QStringLiteral("ORDER BY DTALTER");
  // Runs at each opening, so the settings also hold after the reload in AfterPost. The query
  // selects all columns, but only the path and the description are shown, and both must be filled
  // in.
  queAnexos->AfterOpen = [](db::DataSet& d) {
    for (const char* nome : {"ARQUIVO", "DESCRICAO"})
      if (db::Field* f = d.FindField(QString::fromLatin1(nome))) f->Required = true;
    if (db::Field* f = d.FindField(QStringLiteral("DESCRICAO"))) f->DisplayLabel = QStringLiteral("DESCRIÇÃO");
    for (int i = 0; i < d.FieldCount(); ++i) {
      const QString n = d.Fields(i).FieldName();
      d.Fields(i).Visible = n == QLatin1String("ARQUIVO") || n == QLatin1String("DESCRICAO");
    }
  };
  // These values must match the query's parameters, SEQUENCIAPR 0 included; a row saved with
  // others would vanish from the list at the next opening.
  queAnexos->OnNewRecord = [this](db::DataSet& d) {
    d.FieldByName(QStringLiteral("TIPO")).SetAsString(tipo_);
    d.FieldByName(QStringLiteral("CODATA")).SetAsInteger(codigo_);
    d.FieldByName(QStringLiteral("SEQUENCIA")).SetAsInteger(sequencia_);
    d.FieldByName(QStringLiteral("SEQUENCIAPR")).SetAsInteger(0);
  };
  queAnexos->BeforePost = [this](db::DataSet& d) {
    // Taken from the server so that rows written from different machines sort by one clock. Edits
    // are stamped too, and so move towards the end of the list when it is next opened.
    d.FieldByName(QStringLiteral("DTALTER")).SetAsDateTime(DmTSI().DataHoraServidor());
    d.FieldByName(QStringLiteral("CODUSU")).SetAsInteger(DmTSI().CodUsuLogado);
    // Recorded now because AfterPost can no longer see the Insert state. Each post sets it afresh,
    // so a value left by a failed one does no harm.
    inserindo_ = d.State() == db::DataSetState::Insert;
  };
  queAnexos->AfterPost = [this](db::DataSet& d) {
    if (!inserindo_) return;
    inserindo_ = false;
    // Reopening applies the DTALTER order, in which the row just stamped comes last, so Last()
    // normally returns to it. An edit skips this and leaves the cursor where it is.
    d.Close();
    d.Open();
    d.Last();
  };

  // Navigator bar with the view button at its right.
  auto* barra = new QHBoxLayout;
  struct Acao {
    const char* nome;
    const char* texto;
    std::function<void()> faz;
  };
  const Acao acoes[] = {
      {"btnPrimeiro", "|<", [this] { queAnexos->First(); }},
      {"btnAnterior", "<", [this] { queAnexos->Prior(); }},
      {"btnProximo", ">", [this] { queAnexos->Next(); }},
      {"btnUltimo", ">|", [this] { queAnexos->Last(); }},
      {"btnInserir", "+", [this] { queAnexos->Insert(); }},
      {"btnExcluir", "-", [this] {
         // With no rows the question is not even asked.
         if (queAnexos->IsEmpty()) return;
         if (ui::MessageDlg(QStringLiteral("Excluir o registro?"), ui::MsgDlgType::Confirmation, ui::mbOKCancel) ==
             ui::mrOk)
           queAnexos->Delete();
       }},
      {"btnEditar", "^", [this] { queAnexos->Edit(); }},
      {"btnGravar", "v", [this] { queAnexos->Post(); }},
      {"btnCancelar", "x", [this] { queAnexos->Cancel(); }},
  };
  for (const Acao& a : acoes) {
    auto* b = new QToolButton(pnlCentro);
    b->setObjectName(QString::fromLatin1(a.nome));
    b->setText(QString::fromLatin1(a.texto));
    // The button keeps its own copy of the action, because the acoes array disappears when the
    // constructor ends.
    auto faz = a.faz;
    connect(b, &QToolButton::clicked, this, [faz] {
      // Errors such as a missing required field are shown here, since an exception must not escape
      // into Qt's event handling.
      try {
        faz();
      } catch (const Exception& e) {
        Erro(e.Message());
      }
    });
    barra->addWidget(b);
  }
  barra->addStretch();
  btnVisualizar = new QToolButton(pnlCentro);
  btnVisualizar->setObjectName(QStringLiteral("btnVisualizar"));
  btnVisualizar->setText(QStringLiteral("VISUALIZAR"));
  connect(btnVisualizar, &QToolButton::clicked, this, [this] { btnVisualizarClick(); });
  barra->addWidget(btnVisualizar);
  auto* btnArquivo = new QToolButton(pnlCentro);
  btnArquivo->setObjectName(QStringLiteral("btnArquivo"));
  btnArquivo->setText(QStringLiteral("..."));
  connect(btnArquivo, &QToolButton::clicked, this, [this] { EscolheArquivo(); });
  barra->addWidget(btnArquivo);

  DBGridAta = new TTovGrade(pnlCentro);
  DBGridAta->setObjectName(QStringLiteral("DBGridAta"));
  DBGridAta->setWordWrap(true);
  connect(DBGridAta, &QAbstractItemView::doubleClicked, this, [this] { btnVisualizarClick(); });

  auto* coluna = new QVBoxLayout(pnlCentro);
  coluna->addLayout(barra);
  coluna->addWidget(DBGridAta);

  btnCancela->hide();
  btnOK->setText(QStringLiteral("Sai&r"));
  // With both settings off, Enter pressed while a row is being filled in does not trigger the exit
  // button.
  btnOK->setDefault(false);
  btnOK->setAutoDefault(false);
  btnHelp->setText(QStringLiteral("Aj&uda"));
  connect(btnOK, &QPushButton::clicked, this, [this] { done(ui::mrOk); });
  FormCreate();
}

void TfrmAnexos::AbreAnexos(qint64 codigo, const QString& tipo, int sequencia) {
  codigo_ = codigo;
  tipo_ = tipo;
  sequencia_ = sequencia;
  // Closed before the parameters change, so the same window can be pointed at another record; Open
  // then runs with the new key.
  queAnexos->Close();
  queAnexos->ParamByName(QStringLiteral("TIPO")).SetAsString(tipo);
  queAnexos->ParamByName(QStringLiteral("CODIGO")).SetAsInteger(codigo);
  queAnexos->ParamByName(QStringLiteral("SEQUENCIA")).SetAsInteger(sequencia);
  queAnexos->ParamByName(QStringLiteral("SEQUENCIAPR")).SetAsInteger(0);
  queAnexos->Open();
  DBGridAta->SetDataSet(queAnexos);
  // The view submits its model whenever the current row changes, even when
  // it only follows the list to a row just appended, which would drop that
  // new row at once: rows are posted by the navigator and on closing.
  QObject::disconnect(DBGridAta->selectionModel(), SIGNAL(currentRowChanged(QModelIndex, QModelIndex)),
                      DBGridAta->model(), SLOT(submit()));
}

void TfrmAnexos::EscolheArquivo() {
  if (!queAnexos->Active()) return;
  db::Field& campo = queAnexos->FieldByName(QStringLiteral("ARQUIVO"));
  QString nome;
  // The dialog starts in the folder of the current path: "/docs/a.txt" gives "/docs", and an empty
  // field gives no folder.
  const QString pasta = campo.AsString().trimmed().isEmpty() ? QString() : QFileInfo(campo.AsString()).absolutePath();
  if (!ui::Ui().OpenFileName(QStringLiteral("Escolha um Arquivo"),
                             QStringLiteral("Todos Arquivos(*.*)|*.*|Arquivos Texto(*.txt)|*.txt|Arquivos do "
                                            "Word(*.doc;*.rtf)|*.doc;*.rtf|Planilhas de Cálculo(*.xls)|*.xls"),
                             pasta, nome))
    return;
  // Done only after a file was chosen, so cancelling the dialog leaves the row untouched. An empty
  // list gets a new row and an existing row goes into edit; a row already being edited or inserted
  // is simply continued.
  if (queAnexos->State() == db::DataSetState::Browse) {
    if (queAnexos->IsEmpty()) queAnexos->Append();
    else queAnexos->Edit();
  }
  // Changes the pending row only; the post button or PodeFechar writes it.
  campo.SetAsString(nome);
}

void TfrmAnexos::btnVisualizarClick() {
  if (!queAnexos->Active() || queAnexos->IsEmpty()) return;
  const QString caminho = queAnexos->FieldByName(QStringLiteral("ARQUIVO")).AsString().trimmed();
  if (caminho.isEmpty()) return;
  const QFileInfo info(caminho);
  // Tested before the file's existence, so a missing "a.exe" gets this refusal and not the
  // not-found message.
  if (Executavel(info)) {
    Erro(QStringLiteral("Por segurança, programas não são abertos pelos documentos anexados."));
    return;
  }
  // The folder is checked before the file so that a lost drive or moved folder gets its own
  // message.
  if (!info.absoluteDir().exists()) {
    Erro(QStringLiteral("Diretório Inválido!"));
    return;
  }
  if (!info.exists()) {
    Erro(QStringLiteral("Arquivo não encontrado!"));
    return;
  }
  if (!info.isReadable()) {
    Erro(QStringLiteral("O Windows não permitiu acesso ao arquivo!"));
    return;
  }
  // The question shows the full path, the same one handed to OpenDocument, so a relative path is
  // seen resolved before the user agrees.
  if (ui::MessageDlg(QStringLiteral("Abrir o arquivo \"%1\"?").arg(QDir::toNativeSeparators(info.absoluteFilePath())),
                     ui::MsgDlgType::Confirmation, ui::mbYesNo) != ui::mrYes)
    return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool aberto = ui::Ui().OpenDocument(info.absoluteFilePath());
  QApplication::restoreOverrideCursor();
  if (!aberto) Erro(QStringLiteral("Não existe associação para este tipo de extensão!"));
}

bool TfrmAnexos::PodeFechar() {
  const db::DataSetState estado = queAnexos->State();
  // Only an edit or an insert holds unsaved data; in any other state the window closes without
  // asking.
  if (estado != db::DataSetState::Edit && estado != db::DataSetState::Insert) return true;
  const int r = ui::MessageDlg(QStringLiteral("Janela ") + windowTitle() + QStringLiteral(":\nDeseja gravar as alterações ?"),
                               ui::MsgDlgType::Confirmation, ui::mbYesNoCancel);
  if (r == ui::mrYes) {
    try {
      queAnexos->Post();
    } catch (const Exception& e) {
      Erro(e.Message());
      // The row stays pending after a failed write, so the user can correct it or close again and
      // discard it.
      return false;
    }
    return true;
  }
  if (r == ui::mrNo) {
    queAnexos->Cancel();
    return true;
  }
  // Reached when the user cancels the question: the row is neither written nor dropped.
  return false;
}

void TfrmAnexos::done(int resultado) {
  // When the answer is no, the base done is not called and the window stays open.
  if (!PodeFechar()) return;
  TfTovOkCan::done(resultado);
}

