/*
 * Weighs a truck against its note in two passes, one for the gross weight and one for the tare,
 * each read from the scale or typed by hand. A note is found by LocalizaNota or handed in by
 * CarregaNota; both end in Prepara, which tells from the open TGAPCA row which pass is due and
 * which edit takes it. Readings reach that edit through Exibe, and btnOKClick passes the fields to
 * TConfirmaPesagem. Cancela releases the scale and returns to the search state, so a pending note
 * must be set after it and before LocalizaNota. The last part runs the window as a modal dialog
 * for one known note.
 */
#include "logistics/weighing/forms/frmPesagemCaminhao.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/security/modeloMenu.h"
#include "base/servicos/IFrmPesagem.h"
#include "logistics/storage/notPedLigArmazem.h"
#include "logistics/weighing/confirmaPesagem.h"
#include "logistics/weighing/dmPesagem.h"
#include "logistics/weighing/forms/frmConfigBalanca.h"
#include "logistics/weighing/forms/frmImpRomaneio.h"
#include "logistics/weighing/forms/frmSelNotaPesagem.h"
#include "logistics/weighing/forms/frmVariasNotas.h"
#include "logistics/weighing/forms/frmNotasPendentes.h"
#include "platform/os/DateTime.h"
#include <QAction>
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Dialogs.h"

namespace frmPesagemCaminhao {

// The edit belongs to dono through Qt's parent link, so callers keep a plain pointer and don't
// delete it.
QLineEdit* Edit(QWidget* dono, const char* nome) {
  auto* e = new QLineEdit(dono);
  e->setObjectName(QLatin1String(nome));
  return e;
}

}  // namespace frmPesagemCaminhao

using namespace frmPesagemCaminhao;

// Builds the search group and the weighing group, wires the signals and ends in the search state.
// The widgets are children of the window or of a group and are destroyed with it.
TfrmPesagemCaminhao::TfrmPesagemCaminhao(QWidget* parent) : TfTovr1(parent) {
  setObjectName(QStringLiteral("frmPesagem"));
  setWindowTitle(QStringLiteral("Pesagem"));
  setProperty("HelpContext", 1728);
  auto* raiz = new QVBoxLayout(this);

  grpPesquisa = new QGroupBox(QStringLiteral(" Localizar Nota "), this);
  grpPesquisa->setObjectName(QStringLiteral("grpPesquisa"));
  auto* pesquisa = new QGridLayout(grpPesquisa);
  rgTipoMov = new QButtonGroup(this);
  auto* entrada = new QRadioButton(QStringLiteral("Entrada"), grpPesquisa);
  auto* saida = new QRadioButton(QStringLiteral("Saída"), grpPesquisa);
  entrada->setChecked(true);
  // The ids carry meaning: LocalizaNota takes 1 as movement '3' and anything else as 'N', and the
  // pending list checks its button by the same ids.
  rgTipoMov->addButton(entrada, 0);
  rgTipoMov->addButton(saida, 1);
  ediPlaca = Edit(grpPesquisa, "ediPlaca");
  ediNumero = Edit(grpPesquisa, "ediNumero");
  btnLocalizar = new QPushButton(QStringLiteral("&Localizar"), grpPesquisa);
  btnLocalizar->setObjectName(QStringLiteral("btnLocalizar"));
  pesquisa->addWidget(new QLabel(QStringLiteral("Movimento:"), grpPesquisa), 0, 0);
  pesquisa->addWidget(entrada, 0, 1);
  pesquisa->addWidget(saida, 0, 2);
  pesquisa->addWidget(new QLabel(QStringLiteral("Placa:"), grpPesquisa), 1, 0);
  pesquisa->addWidget(ediPlaca, 1, 1);
  auto* labNumero = new QLabel(QString::fromUtf8("&Nº NF Transp.:"), grpPesquisa);
  labNumero->setObjectName(QStringLiteral("labNumero"));
  labNumero->setBuddy(ediNumero);
  pesquisa->addWidget(labNumero, 1, 2);
  pesquisa->addWidget(ediNumero, 1, 3);
  pesquisa->addWidget(btnLocalizar, 1, 4);
  btnVariasNotas = new QPushButton(QString::fromUtf8("&Várias Notas"), grpPesquisa);
  btnVariasNotas->setObjectName(QStringLiteral("btnVariasNotas"));
  // The window starts on "Entrada", and choosing several notes belongs to outgoing ones; the
  // idClicked handler below shows the button.
  btnVariasNotas->setVisible(false);
  pesquisa->addWidget(btnVariasNotas, 0, 4);
  btnPendentes = new QPushButton(QStringLiteral("&Pendentes"), grpPesquisa);
  btnPendentes->setObjectName(QStringLiteral("btnPendentes"));
  pesquisa->addWidget(btnPendentes, 0, 3);
  raiz->addWidget(grpPesquisa);

  grpPesagem = new QGroupBox(QStringLiteral(" Pesagem "), this);
  grpPesagem->setObjectName(QStringLiteral("grpPesagem"));
  auto* pesagem = new QGridLayout(grpPesagem);
  labNota = new QLabel(grpPesagem);
  labNota->setObjectName(QStringLiteral("labNota"));
  ediPesoBruto = Edit(grpPesagem, "ediPesoBruto");
  ediTara = Edit(grpPesagem, "ediTara");
  labLiquido = new QLabel(grpPesagem);
  labLiquido->setObjectName(QStringLiteral("labLiquido"));
  cmbBalanca = new QComboBox(grpPesagem);
  cmbBalanca->setObjectName(QStringLiteral("cmbBalanca"));
  // The order of the entries matters: btnOKClick sends index 1 as scale 2 and any other index as
  // scale 1.
  cmbBalanca->addItems({QStringLiteral("Número 1"), QStringLiteral("Número 2")});
  chkPesagemManual = new QCheckBox(QStringLiteral("Pesagem Manual"), grpPesagem);
  chkPesagemManual->setObjectName(QStringLiteral("chkPesagemManual"));
  // Typing a weight is for the system user and the access letters "G"
  // (warehouse manager) and "P" (manual weighing).
  chkPesagemManual->setVisible(DmTSI().PesagemManual);
  chkPesagemManual->setEnabled(DmTSI().PesagemManual);
  chkGeraNFTransporte = new QCheckBox(QStringLiteral("&Gerar NF Transporte?"), grpPesagem);
  chkGeraNFTransporte->setObjectName(QStringLiteral("chkGeraNFTransporte"));
  pesagem->addWidget(labNota, 0, 0, 1, 4);
  pesagem->addWidget(new QLabel(QStringLiteral("Peso Bruto:"), grpPesagem), 1, 0);
  pesagem->addWidget(ediPesoBruto, 1, 1);
  pesagem->addWidget(new QLabel(QStringLiteral("Tara:"), grpPesagem), 1, 2);
  pesagem->addWidget(ediTara, 1, 3);
  pesagem->addWidget(new QLabel(QStringLiteral("Peso Líquido:"), grpPesagem), 2, 0);
  pesagem->addWidget(labLiquido, 2, 1);
  pesagem->addWidget(new QLabel(QStringLiteral("Balança da Pesagem:"), grpPesagem), 2, 2);
  pesagem->addWidget(cmbBalanca, 2, 3);
  cmbVeiculo = new QComboBox(grpPesagem);
  cmbVeiculo->setObjectName(QStringLiteral("pesVeiculo"));
  cmbMotorista = new QComboBox(grpPesagem);
  cmbMotorista->setObjectName(QStringLiteral("pesMotorista"));
  ediChegada = Edit(grpPesagem, "ediChegada");
  // Both moments are filled by Prepara from the server's clock or the stored row; btnOKClick only
  // tests whether the one of the current pass is empty.
  ediChegada->setReadOnly(true);
  ediSaida = Edit(grpPesagem, "ediSaida");
  ediSaida->setReadOnly(true);
  pesagem->addWidget(new QLabel(QString::fromUtf8("Veículo:"), grpPesagem), 5, 0);
  pesagem->addWidget(cmbVeiculo, 5, 1);
  pesagem->addWidget(new QLabel(QStringLiteral("Motorista:"), grpPesagem), 5, 2);
  pesagem->addWidget(cmbMotorista, 5, 3);
  auto* labChegada = new QLabel(QString::fromUtf8("&Chegada no Armazém:"), grpPesagem);
  labChegada->setBuddy(ediChegada);
  auto* labSaida = new QLabel(QString::fromUtf8("&Saída do Armazém:"), grpPesagem);
  labSaida->setBuddy(ediSaida);
  pesagem->addWidget(labChegada, 6, 0);
  pesagem->addWidget(ediChegada, 6, 1);
  pesagem->addWidget(labSaida, 6, 2);
  pesagem->addWidget(ediSaida, 6, 3);
  // A vehicle with its own driver brings the driver along.
  connect(cmbVeiculo, &QComboBox::activated, this, [this] {
    // The activated signal comes from the user's choice and not from setCurrentIndex, so the
    // driver of the note survives when Prepara selects the vehicle. A vehicle without a driver
    // gives 0 and leaves the current one.
    const qint64 motorista =
        DmTSI()
            .dba.SelectValue(QStringLiteral("SELECT CODMOTORISTA FROM TGFVEI WHERE CODVEICULO = :V"),
                             {{QStringLiteral("V"), conv::Int(cmbVeiculo->currentData().toLongLong())}})
            .toLongLong();
    // A driver outside the listed ones makes findData return -1, which clears the selection;
    // btnOKClick then sends 0.
    if (motorista != 0) cmbMotorista->setCurrentIndex(cmbMotorista->findData(motorista));
  });
  labPrevisto = new QLabel(grpPesagem);
  labPrevisto->setObjectName(QStringLiteral("labPrevisto"));
  labDiferenca = new QLabel(grpPesagem);
  labDiferenca->setObjectName(QStringLiteral("labDiferenca"));
  pesagem->addWidget(new QLabel(QStringLiteral("Previsto:"), grpPesagem), 4, 0);
  pesagem->addWidget(labPrevisto, 4, 1);
  pesagem->addWidget(new QLabel(QString::fromUtf8("Diferença:"), grpPesagem), 4, 2);
  pesagem->addWidget(labDiferenca, 4, 3);
  pesagem->addWidget(chkPesagemManual, 3, 0, 1, 2);
  pesagem->addWidget(chkGeraNFTransporte, 3, 2, 1, 2);
  raiz->addWidget(grpPesagem);

  labSituacao = new QLabel(this);
  labSituacao->setObjectName(QStringLiteral("labSituacao"));
  raiz->addWidget(labSituacao);
  auto* botoes = new QHBoxLayout;
  btnOK = new QPushButton(QStringLiteral("Co&nfirmar"), this);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnCancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
  btnCancelar->setObjectName(QStringLiteral("btnCancelar"));
  btnSair = new QPushButton(QStringLiteral("Sai&r"), this);
  btnSair->setObjectName(QStringLiteral("btnSair"));
  botoes->addStretch(1);
  botoes->addWidget(btnOK);
  botoes->addWidget(btnCancelar);
  botoes->addWidget(btnSair);
  raiz->addLayout(botoes);
  raiz->addStretch(1);

  connect(rgTipoMov, &QButtonGroup::idClicked, this, [this, labNumero](int id) {
    // idClicked answers clicks only, not setChecked from code, which is why btnPendentesClick sets
    // the visibility of this button itself.
    btnVariasNotas->setVisible(id == 1);
    labNumero->setText(id == 1 ? QString::fromUtf8("&Nº Único NF Devol.:") : QString::fromUtf8("&Nº NF Transp.:"));
  });
  connect(btnPendentes, &QPushButton::clicked, this, [this] { Protegido([this] { btnPendentesClick(); }); });
  connect(btnVariasNotas, &QPushButton::clicked, this, [this] { Protegido([this] { btnVariasNotasClick(); }); });
  mnuExclusaoPesagem = new QAction(QStringLiteral("Excluir Pesagem..."), this);
  mnuExclusaoPesagem->setObjectName(QStringLiteral("mnuExclusaoPesagem"));
  setContextMenuPolicy(Qt::ActionsContextMenu);
  addAction(mnuExclusaoPesagem);
  connect(mnuExclusaoPesagem, &QAction::triggered, this, [this] { Protegido([this] { mnuExclusaoPesagemClick(); }); });
  connect(btnLocalizar, &QPushButton::clicked, this, [this] { Protegido([this] { LocalizaNota(); }); });
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  connect(btnCancelar, &QPushButton::clicked, this, [this] { Cancela(); });
  connect(btnSair, &QPushButton::clicked, this, [this] { close(); });
  connect(chkPesagemManual, &QCheckBox::toggled, this, [this](bool manual) {
    // With no note prepared there is nothing to switch: Prepara looks at the box itself when a
    // note arrives.
    if (!grpPesagem->isEnabled()) return;
    if (manual) {
      // The scale must be let go first, or its next reading would overwrite what the operator
      // types.
      DesconectaBalanca();
      // Only the edit of the reading due opens. With LeituraNaTara true the gross weight stays
      // locked and the tare can be typed.
      ediPesoBruto->setReadOnly(LeituraNaTara);
      ediTara->setReadOnly(!LeituraNaTara);
    } else {
      // ConectaBalanca locks both edits again, so nothing can be typed over a reading.
      Protegido([this] { ConectaBalanca(); });
    }
  });
  // textChanged also fires for setText, so weights shown by the scale refresh the net just as
  // typed ones do.
  connect(ediPesoBruto, &QLineEdit::textChanged, this, [this] { AtualizaLiquido(); });
  connect(ediTara, &QLineEdit::textChanged, this, [this] { AtualizaLiquido(); });
  // Must come after all widgets exist, since it clears and disables most of them.
  Cancela();
  FormCreate();
}

// The connection is a child of the window and would die with it anyway; going through
// DesconectaBalanca closes it in order and writes its log first. After FormClose this finds no
// connection and does nothing.
TfrmPesagemCaminhao::~TfrmPesagemCaminhao() { DesconectaBalanca(); }

void TfrmPesagemCaminhao::FormClose() { DesconectaBalanca(); }

// Builds one query from the movement, its operation types, a date limit and the filter in force,
// narrows the rows to one note and hands it to Prepara. It returns true or leaves by an exception;
// callers that set VariasNotas or NotaPendente beforehand must undo them with Cancela when it
// throws.
bool TfrmPesagemCaminhao::LocalizaNota() {
  TDmTSI& dm = DmTSI();
  TipoMov = rgTipoMov->checkedId() == 1 ? u'3' : u'N';
  const QString placa = ediPlaca->text().trimmed().toUpper();
  // Text that is not a whole number becomes 0 and so counts as no number typed.
  const qint64 numero = ediNumero->text().trimmed().toLongLong();
  // A pending note or a list of chosen notes is a filter by itself, so the plate and number may
  // then stay empty.
  if (!VariasNotas && NotaPendente == 0 && placa.isEmpty() && numero == 0)
    throw Exception(QString::fromUtf8("Informe a Placa ou o Nº da nota."));
  // Notes of the movement not yet weighed (no closed weighing row).
  QString sql = QStringLiteral(
      "SELECT CAB.NUNOTA, CAB.NUMNOTA, CAB.SERIENOTA, CAB.CODVEICULO, CAB.CODMOTORISTA, CAB.CODPARC, CAB.CODTIPOPER,"
      " CAB.CODPARCTRANSP, VEI.PLACA, VEI.COR, VEI.MARCAMODELO, PAR.NOMEPARC, PAR.RAZAOSOCIAL, PAR.TIPPESSOA,"
      " TRN.NOMEPARC AS NOMEPARCTRANSP, TRN.RAZAOSOCIAL AS RAZAOSOCIALTRANSP, TRN.TIPPESSOA AS TIPPESSOATRANSP"
      " FROM TGFCAB CAB JOIN TGFVEI VEI ON VEI.CODVEICULO = CAB.CODVEICULO"
      " LEFT JOIN TGFPAR PAR ON PAR.CODPARC = CAB.CODPARC LEFT JOIN TGFPAR TRN ON TRN.CODPARC = CAB.CODPARCTRANSP"
      " WHERE CAB.TIPMOV = :TIPMOV AND CAB.CODMOTORISTA > 0"
      " AND (NOT EXISTS (SELECT 1 FROM TGAPCA PCA WHERE PCA.NUNOTA = CAB.NUNOTA AND PCA.PESOLIQ IS NOT NULL)"
      // A note weighed item by item stays found until its items are done.
      " OR EXISTS (SELECT 1 FROM TGFTOP TOP WHERE TOP.CODTIPOPER = CAB.CODTIPOPER AND TOP.DHALTER = CAB.DHTIPOPER"
      " AND TOP.PESAITEM = 'S'))");
  conv::Binds binds{{QStringLiteral("TIPMOV"), conv::Txt(QString(TipoMov))}};
  // The operation types of the movement's notes: transport notes coming
  // in; returns of stored goods and impurity notes going out. Whole codes
  // only reach the statement.
  {
    // The list for transport notes is the default and is replaced as a whole for outgoing
    // movements, not extended.
    QStringList listas{dm.ListaTOPsParametro(QStringLiteral("TOPSNFTRANSP"))};
    if (TipoMov == u'3')
      listas = {dm.ListaTOPsParametro(QStringLiteral("TOPSNFSDEVOLARM")),
                dm.ListaTOPsParametro(QStringLiteral("TOPIMPUREZAS"))};
    QStringList codigos;
    for (const QString& lista : listas)
      for (qint64 c : notPedLigArmazem::Codigos(lista)) codigos << QString::number(c);
    // With no configured code the filter becomes IN (0), because an empty IN () is not valid SQL.
    sql += QStringLiteral(" AND CAB.CODTIPOPER IN (%1)").arg(codigos.isEmpty() ? QStringLiteral("0") : codigos.join(QLatin1Char(',')));
  }
  // Notes of the last days only (DIASNOTALAUDO).
  sql += QStringLiteral(" AND CAB.DTNEG >= :DATINI");
  // The limit is midnight, counted back from the server's date and not the workstation's. With 10
  // days on 31 May, notes from 21 May 00:00 onwards are found.
  binds.append({QStringLiteral("DATINI"),
                {QDateTime(os::ToQDateTime(dm.DataServidor()).date().addDays(-dm.ParamInteiro(QStringLiteral("DIASNOTALAUDO"))),
                           QTime(0, 0)),
                 db::FieldType::Date}});
  // A note picked from the pending list wins over the chosen list and the plate, so text left in
  // the search edits cannot narrow it away.
  if (NotaPendente != 0) {
    sql += QStringLiteral(" AND CAB.NUNOTA = :ESCOLHIDA");
    binds.append({QStringLiteral("ESCOLHIDA"), conv::Int(NotaPendente)});
  } else if (VariasNotas) {
    // The notes chosen together: the first is weighed, the others follow.
    QStringList lista;
    for (qint64 n : ListaNotas) lista << QString::number(n);
    sql += QStringLiteral(" AND CAB.NUNOTA IN (%1)").arg(lista.join(QLatin1Char(',')));
  } else if (!placa.isEmpty()) {
    // The typed plate was put in upper case above, so the comparison ignores case on both sides.
    sql += QStringLiteral(" AND UPPER(VEI.PLACA) = :PLACA");
    binds.append({QStringLiteral("PLACA"), conv::Txt(placa)});
  }
  // Incoming transport notes are typed by their number, return notes by
  // their unique number.
  if (numero != 0 && !VariasNotas && NotaPendente == 0) {
    // This is added to the plate filter, not put in its place: with both typed, the note must
    // match the two.
    sql += TipoMov == u'3' ? QStringLiteral(" AND CAB.NUNOTA = :NUMERO") : QStringLiteral(" AND CAB.NUMNOTA = :NUMERO");
    binds.append({QStringLiteral("NUMERO"), conv::Int(numero)});
  }
  // The order makes first() below the lowest NUNOTA, so the note that stands for a group does not
  // depend on the database's row order.
  QList<QVariantMap> notas = conv::Linhas(dm.dba, sql + QStringLiteral(" ORDER BY CAB.NUNOTA"), binds);
  if (VariasNotas && notas.isEmpty())
    throw Exception(QString::fromUtf8("Não foi encontrado as múltiplas notas selecionadas."));
  // The other notes are not lost: they stay in ListaNotas, which Prepara sums and btnOKClick
  // passes on.
  if (VariasNotas) notas = {notas.first()};
  // The text for an empty result follows the strongest filter used: pending note, then number,
  // then plate. For the number 150 on an outgoing movement it ends in "número único [150]."
  const QString nenhuma = NotaPendente != 0 ? QString::fromUtf8("Esta nota não foi encontrada.")
                         : numero != 0
                              ? (TipoMov == u'3' ? QString::fromUtf8("Não encontrado nota com este número único [%1].")
                                                 : QString::fromUtf8("Não encontrado nota com este número [%1]."))
                                    .arg(ediNumero->text().trimmed())
                              : QStringLiteral("Não foi encontrado nota com veículo desta placa.");
  // Several open notes of one number or one truck: the operator chooses.
  const qint64 escolhida = TfrmSelNotaPesagem::EscolheNota(this, notas, nenhuma);
  for (const QVariantMap& n : notas)
    if (conv::Inteiro(n, "NUNOTA") == escolhida) {
      // Cutting the list to the chosen row lets the lines below go on reading first().
      notas = {n};
      break;
    }
  NuNota = conv::Inteiro(notas.first(), "NUNOTA");
  CodVeiculo = conv::Inteiro(notas.first(), "CODVEICULO");
  CodMotorista = conv::Inteiro(notas.first(), "CODMOTORISTA");
  labNota->setText(QStringLiteral("Nota %1 (Nro. %2) - Placa %3")
                       .arg(NuNota)
                       .arg(conv::Inteiro(notas.first(), "NUMNOTA"))
                       .arg(notas.first().value(QStringLiteral("PLACA")).toString()));
  // Sequencia is still 0 after Cancela unless the window was opened for a note, so Prepara picks
  // the item itself.
  Prepara();
  return true;
}

// The entry for a note that is already known: no search, no date limit and no check of the
// operation type. The LEFT JOIN also lets in a note without a vehicle, which LocalizaNota would
// not find.
void TfrmPesagemCaminhao::CarregaNota(qint64 nuNota, int sequencia, QChar tipoMov) {
  const QVariantMap nota =
      conv::Linhas(DmTSI().dba,
                   QStringLiteral("SELECT CAB.NUMNOTA, CAB.CODVEICULO, CAB.CODMOTORISTA, VEI.PLACA FROM TGFCAB CAB"
                                  " LEFT JOIN TGFVEI VEI ON VEI.CODVEICULO = CAB.CODVEICULO WHERE CAB.NUNOTA = :NUNOTA"),
                   conv::Nota(nuNota))
          .value(0);
  if (nota.isEmpty()) throw Exception(QStringLiteral("Nota não encontrada."));
  // Checked before any field is changed, so a missing parameter leaves the window as it was.
  for (const char* chave : {"CODUMIDADE", "TOPROMANEIO"})
    if (DmTSI().ParamInteiro(QLatin1String(chave)) == 0)
      throw Exception(QString::fromUtf8("Parâmetro %1 deve ser preenchido.").arg(QLatin1String(chave)));
  // From here on Cancela keeps the item sequence, and deleting the weighing closes the window, as
  // there is no search to go back to.
  AbertaPelaNota = true;
  NuNota = nuNota;
  Sequencia = sequencia;
  TipoMov = tipoMov;
  CodVeiculo = conv::Inteiro(nota, "CODVEICULO");
  CodMotorista = conv::Inteiro(nota, "CODMOTORISTA");
  grpPesquisa->hide();
  labNota->setText(QStringLiteral("Nota %1 (Nro. %2) - Placa %3")
                       .arg(NuNota)
                       .arg(conv::Inteiro(nota, "NUMNOTA"))
                       .arg(nota.value(QStringLiteral("PLACA")).toString()));
  Prepara();
}

// Works out the whole pass from the stored rows and fills the weighing group. NuNota, TipoMov,
// CodVeiculo and CodMotorista must be set before; questions answered with no leave by an
// exception. An old weighing is deleted before the open row is looked for, so that the pass is
// judged by what remains, and the scale comes last.
void TfrmPesagemCaminhao::Prepara() {
  TDmTSI& dm = DmTSI();
  // Which weighing comes first, by the movement.
  if (QStringLiteral("CDNO").contains(TipoMov))
    PrimeiraEhBruto = true;
  else if (QStringLiteral("3EPV").contains(TipoMov))
    PrimeiraEhBruto = false;
  else
    throw Exception(QString::fromUtf8("Tela de pesagem não preparada para este Tipo de Movimento."));
  // Without an item the lowest positive sequence is taken: from 1, 2 and 3 it is 1. A note with no
  // such item leaves Sequencia at 0.
  if (Sequencia == 0)
    Sequencia = dm.dba
                    .SelectValue(QStringLiteral("SELECT MIN(SEQUENCIA) FROM TGFITE WHERE NUNOTA = :NUNOTA AND SEQUENCIA > 0"),
                                 conv::Nota(NuNota))
                    .toInt();
  // An operation type has rows told apart by DHALTER; matching the note's DHTIPOPER reads the
  // setting that holds for this note and not a later one.
  ModoItem = dm.dba
                 .SelectValue(QStringLiteral("SELECT TOP.PESAITEM FROM TGFCAB CAB JOIN TGFTOP TOP ON TOP.CODTIPOPER ="
                                             " CAB.CODTIPOPER AND TOP.DHALTER = CAB.DHTIPOPER WHERE CAB.NUNOTA = :NUNOTA"),
                              conv::Nota(NuNota))
                 .toString()
                 .trimmed() == QLatin1String("S");
  // A note (or item) weighed already: weighed anew only when the user says
  // so, its weighing and the notes it made deleted first.
  const QString onde = ModoItem ? QStringLiteral(" AND SEQUENCIA = %1").arg(Sequencia) : QString();
  // In SQL a null PESOLIQ fails the test <> 0, so a weighing still waiting for its second reading
  // does not count as done. The newest weighing comes first.
  const qint64 pesada =
      dm.dba
          .SelectValue(QStringLiteral("SELECT NUNOTADEST FROM TGAPCA WHERE NUNOTA = :NUNOTA AND PESOLIQ <> 0") + onde +
                           QStringLiteral(" ORDER BY NUPESAGEM DESC"),
                       conv::Nota(NuNota))
          .toLongLong();
  if (pesada != 0) {
    // The question comes before anything is deleted, so refusing keeps the stored weighing.
    if (ui::MessageDlg((ModoItem ? QString::fromUtf8("Item já foi pesado.") : QString::fromUtf8("Nota já foi pesada.")) +
                           QStringLiteral("\nDeseja refazer a pesagem?"),
                       ui::MsgDlgType::Warning, ui::mbYesNo) != ui::mrYes)
      throw Exception(QString::fromUtf8("Cancelado a pedido do usuário."));
    // The deletion goes by the note the weighing produced (NUNOTADEST), not by the note on the
    // scale.
    TdmPesagemArmazem(dm).ExcluiPesagem(pesada);
  }
  if (ModoItem && dm.ParamLogico(QStringLiteral("CONFLOTEPESAGEM")) == u"S") {
    const QString lote = dm.dba
                             .SelectValue(QStringLiteral("SELECT CONTROLE FROM TGFITE WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQ"),
                                          {{QStringLiteral("NUNOTA"), conv::Int(NuNota)}, {QStringLiteral("SEQ"), conv::Int(Sequencia)}})
                             .toString()
                             .trimmed();
    if (!ui::PerguntaSimNao(QStringLiteral("Confirma pesagem do lote : %1").arg(lote)))
      throw Exception(QString::fromUtf8("Cancelado a pedido do usuário."));
  }
  // An item after another of the note weighs from the previous tare.
  if (ModoItem) {
    TdmPesagemArmazem pesagem(dm);
    TConfirmaPesagem(dm, pesagem).CarregaPesagemAnterior(NuNota, Sequencia);
  }
  // A row with a null PESOLIQ is a weighing with its second reading still to come. With no such
  // row value(0) gives an empty map, and the lookups below then find nothing. In item mode only
  // the row of this item counts.
  const QVariantMap aberta =
      conv::Linhas(dm.dba,
                   QStringLiteral("SELECT PESOBRUTO, TARA, NFTRANSP, VARIASNOTAS FROM TGAPCA WHERE NUNOTA = :NUNOTA"
                                  " AND PESOLIQ IS NULL") +
                       (ModoItem ? QStringLiteral(" AND SEQUENCIA = %1").arg(Sequencia) : QString()),
                   conv::Nota(NuNota))
          .value(0);
  PesagemNova = aberta.isEmpty();
  // What the notes (or the item) expect to weigh.
  {
    QStringList lista;
    // Several notes weigh as one load, so their quantities are added: notes 101 and 102 give IN
    // (101,102). The codes are numbers, so joining them into the statement needs no quoting.
    for (qint64 n : VariasNotas ? ListaNotas : QList<qint64>{NuNota}) lista << QString::number(n);
    Previsto = conv::Quantia(dm.dba.SelectValue(
        QStringLiteral("SELECT SUM(QTDNEG) FROM TGFITE WHERE NUNOTA IN (%1) AND SEQUENCIA > 0").arg(lista.join(QLatin1Char(','))) +
        (ModoItem ? QStringLiteral(" AND SEQUENCIA = %1").arg(Sequencia) : QString())));
  }
  // The analysis reports of every note weighed, when this weighing asks.
  if (TConfirmaPesagem::VerificaLaudoAgora(dm.ParamLista(QStringLiteral("LAUDOPESAGEM")), PesagemNova)) {
    TdmPesagemArmazem pesagem(dm);
    TConfirmaPesagem confirma(dm, pesagem);
    QList<qint64> notas = VariasNotas ? ListaNotas : QList<qint64>{NuNota};
    // The second pass of a group is found through one of its notes, with VariasNotas false. The
    // others are fetched here from the rows sharing the open NUPESAGEM, or their reports would be
    // skipped.
    if (!VariasNotas && conv::Texto(aberta, "VARIASNOTAS") == QLatin1String("S"))
      for (const QVariant& v : dm.dba.SelectColumn(
               QStringLiteral("SELECT NUNOTA FROM TGAPCA WHERE NUPESAGEM = (SELECT MAX(NUPESAGEM) FROM TGAPCA"
                              " WHERE NUNOTA = :NUNOTA AND PESOLIQ IS NULL) AND NUNOTA <> :NUNOTA"),
               conv::Nota(NuNota)))
        notas << v.toLongLong();
    for (qint64 nota : notas) confirma.VerificaLaudo(nota, Sequencia, ModoItem);
  }
  // The weighing now made reads into the tare: the first of an empty
  // truck, the second of a loaded one.
  LeituraNaTara = PesagemNova ? !PrimeiraEhBruto : PrimeiraEhBruto;
  // The stored flag is needed as well, because on the second pass the group may have been found by
  // a single note.
  const bool varias = VariasNotas || conv::Texto(aberta, "VARIASNOTAS") == QLatin1String("S");
  chkGeraNFTransporte->setChecked(false);
  chkGeraNFTransporte->setVisible(TipoMov == u'N');
  // Offered only for a single incoming note whose open row does not already carry NFTRANSP = 1.
  // btnOKClick ignores the tick while the box is disabled.
  chkGeraNFTransporte->setEnabled(TipoMov == u'N' && !varias && conv::Inteiro(aberta, "NFTRANSP") != 1);
  // On the second pass the first reading is put back in its own edit and the other starts empty.
  // An incoming truck stored at 32000 gross shows that value here and waits for the tare.
  ediPesoBruto->setText(!PesagemNova && PrimeiraEhBruto ? conv::Quantia(aberta.value(QStringLiteral("PESOBRUTO"))).Texto()
                                                         : QString());
  ediTara->setText(!PesagemNova && !PrimeiraEhBruto ? conv::Quantia(aberta.value(QStringLiteral("TARA"))).Texto()
                                                    : QString());
  labPrevisto->setText(Previsto.Texto());
  // Called directly because textChanged stays silent when the text does not change, as when both
  // edits were already empty.
  AtualizaLiquido();
  // The truck and its driver: the note's, changed only at the first
  // weighing of a single note.
  cmbVeiculo->clear();
  // The plate is only the text; the code kept as item data is what the driver lookup and
  // btnOKClick read.
  for (const QVariantMap& v : conv::Linhas(dm.dba, QStringLiteral("SELECT CODVEICULO, PLACA FROM TGFVEI"
                                                                   " WHERE COALESCE(ATIVO, 'S') = 'S' ORDER BY PLACA")))
    cmbVeiculo->addItem(v.value(QStringLiteral("PLACA")).toString().trimmed(), conv::Inteiro(v, "CODVEICULO"));
  // Only active vehicles are listed. When the note's vehicle is not among them nothing is
  // selected, and btnOKClick sends 0.
  cmbVeiculo->setCurrentIndex(cmbVeiculo->findData(CodVeiculo));
  cmbMotorista->clear();
  for (const QVariantMap& m : conv::Linhas(dm.dba, QStringLiteral("SELECT CODPARC, NOMEPARC FROM TGFPAR"
                                                                   " WHERE MOTORISTA = 'S' AND ATIVO = 'S' ORDER BY NOMEPARC")))
    cmbMotorista->addItem(m.value(QStringLiteral("NOMEPARC")).toString().trimmed(), conv::Inteiro(m, "CODPARC"));
  cmbMotorista->setCurrentIndex(cmbMotorista->findData(CodMotorista));
  // On the second pass, or with several notes, the truck and driver are shown but cannot be
  // changed.
  cmbVeiculo->setEnabled(PesagemNova && !varias);
  cmbMotorista->setEnabled(PesagemNova && !varias);
  // The moment of the weighing now made: the server's; the first one's kept.
  const QString agora = os::ToQDateTime(dm.DataHoraServidor()).toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
  const QVariantMap momentos =
      PesagemNova ? QVariantMap()
                  : conv::Linhas(dm.dba,
                                 QStringLiteral("SELECT DHPESOBRUTO, DHTARA FROM TGAPCA WHERE NUNOTA = :NUNOTA AND PESOLIQ IS NULL"),
                                 conv::Nota(NuNota))
                        .value(0);
  // The first pass wrote the moment of its own reading, so the column to read follows
  // PrimeiraEhBruto.
  const QVariant primeiro = momentos.value(PrimeiraEhBruto ? QStringLiteral("DHPESOBRUTO") : QStringLiteral("DHTARA"));
  // A first pass shows the present moment as arrival; a second shows the stored one, or blank if
  // none was kept.
  ediChegada->setText(PesagemNova ? agora
                                  : conv::Nulo(primeiro) ? QString()
                                                         : primeiro.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")));
  ediSaida->setText(PesagemNova ? QString() : agora);
  ediChegada->setEnabled(PesagemNova);
  ediSaida->setEnabled(!PesagemNova);
  // The search stays locked until Cancela, so the note cannot change under a weighing in progress.
  grpPesquisa->setEnabled(false);
  grpPesagem->setEnabled(true);
  btnOK->setEnabled(true);
  labSituacao->setText(QStringLiteral("%1 pesagem (%2)")
                           .arg(PesagemNova ? QStringLiteral("Primeira") : QStringLiteral("Segunda"),
                                LeituraNaTara ? QStringLiteral("tara") : QStringLiteral("peso bruto")));
  // Manual mode doesn't touch the scale at all; only the edit of the reading due opens.
  if (chkPesagemManual->isChecked()) {
    ediPesoBruto->setReadOnly(LeituraNaTara);
    ediTara->setReadOnly(!LeituraNaTara);
  } else {
    // The last step on purpose: if the connection throws, the note, weights and buttons are
    // already in place and the weight can still be typed by those allowed to.
    ConectaBalanca();
  }
}

// Returns to the search state; used at the start, after a confirmation, after a failure and by the
// button. The typed plate and number, the manual box and AbertaPelaNota are left alone.
void TfrmPesagemCaminhao::Cancela() {
  // The scale goes first, so no reading can arrive in the edits cleared below.
  DesconectaBalanca();
  NuNota = 0;
  // A window opened for one item must not lose it, since there is no search to set it again.
  if (!AbertaPelaNota) Sequencia = 0;
  // These three choose the filter of LocalizaNota; left set, they would steer the next search away
  // from the plate or number typed.
  VariasNotas = false;
  ListaNotas.clear();
  NotaPendente = 0;
  grpPesquisa->setEnabled(true);
  grpPesagem->setEnabled(false);
  btnOK->setEnabled(false);
  ediPesoBruto->clear();
  ediTara->clear();
  labNota->clear();
  labLiquido->clear();
  labPrevisto->clear();
  labDiferenca->clear();
  cmbVeiculo->clear();
  cmbMotorista->clear();
  ediChegada->clear();
  ediSaida->clear();
  Previsto = num::Decimal();
  labSituacao->clear();
}

// Reads the scale's parameters, gets the port settings and opens the connection that feeds Exibe.
// Both edits are locked first and stay so on every way out, even without a connection; ticking the
// manual box opens one again.
void TfrmPesagemCaminhao::ConectaBalanca() {
  // At most one connection exists at a time; the old one is closed and its log written before a
  // new one is made.
  DesconectaBalanca();
  TDmTSI& dm = DmTSI();
  ediPesoBruto->setReadOnly(true);
  ediTara->setReadOnly(true);
  const int acesso = static_cast<int>(dm.ParamInteiro(QStringLiteral("TIPOACESSBALANC")));
  balanca::RegrasSerial regras;
  regras.digitos = static_cast<int>(dm.ParamInteiro(QStringLiteral("NRODIGLEBALANCA")));
  // A missing or negative digit count falls back to 6.
  if (regras.digitos <= 0) regras.digitos = 6;
  regras.saturno = dm.ParamLogico(QStringLiteral("BALANCASATURNO")) == u"S";
  regras.sbr140 = dm.ParamLogico(QStringLiteral("BL-SBR140-RS232")) == u"S";
  // Reported by a message and not by an exception, so Prepara ends normally and the note stays
  // loaded.
  if (acesso == balanca::AcessoNaoConfigurado) {
    ui::MessageDlg(QStringLiteral("Não foi possível comunicar com a balança.\nMotivo: Parâmetro TIPOACESSBALANC não está "
                                  "configurado."),
                   ui::MsgDlgType::Error, ui::mbOK);
    return;
  }
  // The settings dialog lives as long as the window; it shows itself only
  // when the settings file cannot be read.
  if (!config_) config_ = new TfrmConfig(this);
  // The dialog is reused between connections, so the file and the access type just read are set
  // again each time.
  config_->ArquivoConfig = balanca::kArquivoCarga;
  config_->TipoAcesso = acesso;
  // Giving up the settings leaves the window without a scale but with the note still loaded.
  if (config_->Executa() != QDialog::Accepted) return;
  const balanca::ConfigBalanca config = config_->Config;
  // A fresh display state keeps what the previous connection had gathered out of this one.
  exibicao_ = balanca::TExibicaoPeso();
  auto* conexao = new balanca::TConexaoBalanca(acesso, config, regras, this);
  // Set before Conecta so that the very first reading already has somewhere to go.
  conexao->aoLer = [this](const balanca::Leitura& l) { Exibe(l); };
  try {
    conexao->Conecta();
  } catch (...) {
    // conexao_ is not set yet, so DesconectaBalanca could not free this object; it is deleted here
    // before the error goes on.
    delete conexao;
    throw;
  }
  conexao_ = conexao;
}

// Can be called at any time and more than once: the pointer is cleared at the end, so a further
// call returns at once.
void TfrmPesagemCaminhao::DesconectaBalanca() {
  if (!conexao_) return;
  exibicao_.ZeraFalhas();
  // The log is copied while the connection still exists, since it is written only after the object
  // is gone.
  const QStringList log = conexao_->Log();
  conexao_->Desconecta();
  delete conexao_;
  conexao_ = nullptr;
  if (!log.isEmpty()) balanca::GravaLogPesagem(log);
}

// exibicao_ decides whether a reading gives a text to show; when it gives none the edit keeps its
// last value. The target follows LeituraNaTara, so a reading cannot overwrite the stored first
// weight.
void TfrmPesagemCaminhao::Exibe(const balanca::Leitura& leitura) {
  if (const auto texto = exibicao_.Exibe(leitura)) (LeituraNaTara ? ediTara : ediPesoBruto)->setText(*texto);
}

// Shows the net and the difference only when both weights can be read and neither is zero. With
// 32000 gross, 12000 tare and 19500 expected, the net is 20000 and the difference 500, in green;
// with 21000 expected it is -1000, in red.
void TfrmPesagemCaminhao::AtualizaLiquido() {
  const auto bruto = num::Decimal::DeTextoRegional(ediPesoBruto->text().trimmed());
  const auto tara = num::Decimal::DeTextoRegional(ediTara->text().trimmed());
  const bool ambos = bruto && tara && !bruto->Zero() && !tara->Zero();
  labLiquido->setText(ambos ? (*bruto - *tara).Texto() : QString());
  // The net against the notes' quantity: green when it reaches it, red
  // when short.
  const num::Decimal diferenca = ambos ? *bruto - *tara - Previsto : num::Decimal();
  labDiferenca->setText(ambos ? diferenca.Texto() : QString());
  // A difference of exactly zero counts as reached and is green.
  labDiferenca->setStyleSheet(!ambos ? QString()
                              : diferenca >= num::Decimal() ? QStringLiteral("color: green")
                                                            : QStringLiteral("color: red"));
}

// Collects the fields, has TConfirmaPesagem store them, resets the window and only then talks to
// the user. A stored weighing is not undone by a message or a print that comes after it.
void TfrmPesagemCaminhao::btnOKClick() {
  // The dialogs below keep processing events, so a live scale could still change the weight being
  // confirmed.
  DesconectaBalanca();
  TDmTSI& dm = DmTSI();
  DadosPesagem d;
  d.nuNota = NuNota;
  d.sequencia = Sequencia;
  d.tipoMov = TipoMov;
  // Text that is empty or cannot be read as a number goes on as zero.
  d.bruto = num::Decimal::DeTextoRegional(ediPesoBruto->text().trimmed()).value_or(num::Decimal());
  d.tara = num::Decimal::DeTextoRegional(ediTara->text().trimmed()).value_or(num::Decimal());
  d.balanca = cmbBalanca->currentIndex() == 1 ? 2 : 1;
  d.codVeiculo = cmbVeiculo->currentIndex() >= 0 ? cmbVeiculo->currentData().toLongLong() : 0;
  d.codParcTransp = cmbMotorista->currentIndex() >= 0 ? cmbMotorista->currentData().toLongLong() : 0;
  // The moment belongs to the pass: arrival on the first, departure on the second.
  d.temMomento = !(PesagemNova ? ediChegada : ediSaida)->text().trimmed().isEmpty();
  d.primeiraEhBruto = PrimeiraEhBruto;
  d.modoItem = ModoItem;
  // Left unset for a single note, which goes by nuNota alone.
  if (VariasNotas) d.notas = ListaNotas;
  d.geraNFTransporte = chkGeraNFTransporte->isEnabled() && chkGeraNFTransporte->isChecked();
  TdmPesagemArmazem pesagem(dm);
  // Several return notes weighed apart from what they hold: the user
  // spreads the weight over them.
  d.distribuiNotas = [this, &pesagem](const QList<qint64>& notas, num::Decimal peso) {
    // Called back during Confirma with the notes and the weight to spread. It uses the local
    // pesagem by reference, which holds because both live until this method ends. A false result
    // means the user did not accept the distribution.
    TfrmVariasNotas f(pesagem, this);
    f.CarregaNotasPesagem(notas.first());
    f.ModoDistribuicao(peso);
    const bool ok = ExecutaVariasNotas(f) == ui::mrOk;
    f.ModoSelecao();
    return ok;
  };
  ResultadoPesagem r;
  try {
    r = TConfirmaPesagem(dm, pesagem).Confirma(d);
  } catch (...) {
    // A failed confirmation also drops the note, so it has to be located again; the error itself
    // goes on to the caller.
    Cancela();
    throw;
  }
  // From here only the local d and r are used, because the fields of the window have just been
  // cleared.
  Cancela();
  // The weighing is stored: its message first, a failed sending apart.
  ui::ShowMessage(QStringLiteral("Pesagem efetuada com sucesso."));
  if (!r.falhaEnvio.isEmpty()) ui::MessageDlg(r.falhaEnvio, ui::MsgDlgType::Error, ui::mbOK);
  // Only the second pass completes the weighing, so the first offers nothing to print.
  if (!r.primeira) ImprimeRomaneios(r.romaneio, d.tipoMov, r.notas);
  // Comes last because the handler may close the dialog around this window, as the one set in
  // TPesagemDaNota does.
  if (aoConfirmar) aoConfirmar();
}

// Kept in a replaceable function so the dialog can be answered without running it modally; it must
// return a QDialog result code.
std::function<int(QDialog&)> TfrmPesagemCaminhao::ExecutaPendentes = [](QDialog& d) { return d.exec(); };

// Shows the pending notes in a dialog and weighs the one picked. Closing it without a choice
// returns before Cancela, so a weighing already loaded stays untouched.
void TfrmPesagemCaminhao::btnPendentesClick() {
  QDialog dialogo(this);
  dialogo.setWindowTitle(QStringLiteral("Notas Pendentes"));
  auto* layout = new QVBoxLayout(&dialogo);
  auto* pendentes = new TfrmNotasPendentes(&dialogo);
  layout->addWidget(pendentes);
  QObject::connect(pendentes->btnFechar, &QPushButton::clicked, &dialogo, &QDialog::reject);
  // Captures the local dialog by reference, which holds because the list is its child and is
  // destroyed with it.
  pendentes->aoEscolher = [&] { dialogo.accept(); };
  dialogo.resize(900, 500);
  if (ExecutaPendentes(dialogo) != QDialog::Accepted || pendentes->NotaEscolhida == 0) return;
  // Both lists hand back NUNOTA: the note is found by it.
  Cancela();
  // LocalizaNota takes the movement from this button, so it has to be checked first.
  rgTipoMov->button(pendentes->EhSaida ? 1 : 0)->setChecked(true);
  btnVariasNotas->setVisible(pendentes->EhSaida);
  // Must follow Cancela, which sets it back to 0.
  NotaPendente = pendentes->NotaEscolhida;
  try {
    LocalizaNota();
  } catch (...) {
    // Without this NotaPendente would stay set, and every later search would look for the same
    // note.
    Cancela();
    throw;
  }
}

// Serves both uses of the dialog: choosing the notes and spreading a weight over them.
std::function<int(TfrmVariasNotas&)> TfrmPesagemCaminhao::ExecutaVariasNotas = [](TfrmVariasNotas& f) {
  return f.exec();
};

// Weighs several outgoing notes as one load: the chosen list replaces the plate and number as the
// filter of LocalizaNota.
void TfrmPesagemCaminhao::btnVariasNotasClick() {
  TdmPesagemArmazem pesagem(DmTSI());
  TfrmVariasNotas f(pesagem, this);
  if (ExecutaVariasNotas(f) != ui::mrOk) return;
  ListaNotas = f.NotasSelecionadas();
  VariasNotas = true;
  NuNota = 0;
  // The movement is forced to outgoing, the only one for which the button is shown.
  rgTipoMov->button(1)->setChecked(true);
  try {
    LocalizaNota();
  } catch (...) {
    // Clears VariasNotas and the list, or the next search by plate would still use them.
    Cancela();
    throw;
  }
}

// Deletes the weighing of the loaded note, searching for it first when none is loaded. That search
// runs Prepara too, so its questions may appear and a refusal ends the deletion.
void TfrmPesagemCaminhao::mnuExclusaoPesagemClick() {
  if (NuNota == 0) LocalizaNota();
  // Copied because Cancela below sets NuNota to 0.
  const qint64 nuNota = NuNota;
  // The rows of the note lead to the romaneio it made, whose deletion
  // takes the weighing and the notes with it.
  const qint64 destino = DmTSI()
                             .dba
                             .SelectValue(QStringLiteral("SELECT NUNOTADEST FROM TGAPCA WHERE NUNOTA = :NUNOTA"
                                                         " ORDER BY NUPESAGEM DESC"),
                                          conv::Nota(nuNota))
                             .toLongLong();
  Cancela();
  TdmPesagemArmazem pesagem(DmTSI());
  // A weighing with no destination note, or with no row at all, gives 0, and the note itself is
  // used instead.
  pesagem.ExcluiPesagem(destino != 0 ? destino : nuNota);
  ui::ShowMessage(QString::fromUtf8("Exclusão efetuada com sucesso."));
  if (AbertaPelaNota) close();
}

// Offers the print that fits the movement: one romaneio for 'N', one for each note for '3', and
// nothing for the others.
void TfrmPesagemCaminhao::ImprimeRomaneios(qint64 romaneio, QChar tipoMov, const QList<qint64>& notas) {
  // The weighing is stored: a print that fails is reported on its own.
  try {
    if (tipoMov == u'N') {
      // Only a romaneio made by this weighing is offered.
      if (romaneio != 0 && ui::PerguntaSimNao(QStringLiteral("Imprimir Romaneio de Entrada?")))
        TfrmImpRomaneio::Imprime(romaneio, u'E');
    } else if (tipoMov == u'3') {
      // One question covers all the notes; a failure in one print stops the rest.
      if (ui::PerguntaSimNao(QString::fromUtf8("Imprimir Romaneio de Saída?")))
        for (qint64 nota : notas) TfrmImpRomaneio::Imprime(nota, u'S');
    }
  } catch (const Exception& e) {
    ui::MessageDlg(e.Message(), ui::MsgDlgType::Error, ui::mbOK);
  }
}

namespace frmPesagemCaminhao {

// The window as the note entry screens open it: modal, bound to the note.
class TPesagemDaNota : public TfrmPesagem {
 public:
  using TfrmPesagem::TfrmPesagem;
  // Sequence 0 stands for no particular item; Prepara then takes the lowest positive one.
  void CarregaNota(qint64 nuNota, const QString& tipMov) override { CarregaNotaItem(nuNota, 0, tipMov); }
  // Only remembers the note; the window is created in Exibe, so this has to be called before it.
  void CarregaNotaItem(qint64 nuNota, qint64 sequencia, const QString& tipMov) override {
    nuNota_ = nuNota;
    sequencia_ = static_cast<int>(sequencia);
    // Only the first character counts, and an empty movement is taken as 'N', an incoming note.
    tipMov_ = tipMov.isEmpty() ? QChar(u'N') : tipMov.at(0);
  }
  // Builds a new window in a dialog for each call and answers mrOk only when a weighing was
  // stored; closing it in another way gives mrCancel.
  int Exibe(QWidget* dono) override {
    QDialog dialogo(dono);
    dialogo.setWindowTitle(QStringLiteral("Pesagem"));
    auto* layout = new QVBoxLayout(&dialogo);
    auto* janela = new TfrmPesagemCaminhao(&dialogo);
    layout->addWidget(janela);
    bool confirmada = false;
    // Runs at the end of btnOKClick, after its messages and prints, so the dialog closes only once
    // they are done. The captured locals outlive exec.
    janela->aoConfirmar = [&] {
      confirmada = true;
      dialogo.accept();
    };
    // The window's own handler was connected first and so runs first: the scale is released before
    // the dialog closes.
    QObject::connect(janela->btnCancelar, &QPushButton::clicked, &dialogo, &QDialog::reject);
    QObject::connect(janela->btnSair, &QPushButton::clicked, &dialogo, &QDialog::reject);
    try {
      // Called after the handlers are set and before exec, so the dialog opens with the note
      // already filled in.
      janela->CarregaNota(nuNota_, sequencia_, tipMov_);
    } catch (const Exception& e) {
      // A scale that cannot be reached still lets the window open.
      ui::MessageDlg(e.Message(), ui::MsgDlgType::Error, ui::mbOK);
    }
    // At least 720 wide, or wider when the content asks for more; the height follows the content.
    dialogo.resize(qMax(720, dialogo.sizeHint().width()), dialogo.sizeHint().height());
    dialogo.exec();
    return confirmada ? ui::mrOk : ui::mrCancel;
  }

 private:
  qint64 nuNota_ = 0;
  int sequencia_ = 0;
  QChar tipMov_ = u'N';
};

}  // namespace frmPesagemCaminhao

// Registers the window in the menu, in the class registry and as the weighing service for other
// screens. The menu entry and the class share one name and must be changed together.
void RegistraTelaPesagemCaminhao(TModeloMenu& modelo) {
  modelo.RegistraTela(22, kCodigoTelaPesagemCaminhao, {QString::fromUtf8("Armazém"), QStringLiteral("Pesagem...")},
                      QStringLiteral("TfrmPesagem"));
  ui::RegistraClasse(QStringLiteral("TfrmPesagem"), [](QWidget* p) -> QWidget* { return new TfrmPesagemCaminhao(p); });
  // Each call makes a new object, so the note remembered by one caller is not shared with another.
  RegistroFrmPesagem::Registra([] { return new frmPesagemCaminhao::TPesagemDaNota; });
}
