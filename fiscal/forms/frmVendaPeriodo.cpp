#include "fiscal/forms/frmVendaPeriodo.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "base/DmTSI.h"
#include "base/componentes/CalendarioEdit.h"
#include "base/componentes/PesqEdit.h"
#include "base/servicos/IDmEcfVex.h"
#include "fiscal/books/menuFiscal.h"
#include "fiscal/efd/execucaoEFD.h"
#include "fiscal/forms/frmGeracao.h"
#include "fiscal/sintegra/Sintegra.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "platform/os/ProgramFolder.h"
#include "platform/ui/Dialogs.h"

namespace frmVendaPeriodo {

// A file name of the run: the report's number, the server's day and the
// time now. The first file's name already taken (two runs in one second) is
// refused; the second file of the run, made in the same second as the
// first, takes the next free second. No file is ever written over.
QString NomeArquivo(const QString& pasta, const QString& prefixo, const QDate& dia, bool seguinte) {
  QTime hora = QTime::currentTime();
  auto nome = [&] {
    return prefixo + dia.toString(QStringLiteral("ddMMyyyy")) + hora.toString(QStringLiteral("hhmmss")) +
           QStringLiteral(".TXT");
  };
  for (int i = 0; seguinte && i < 60 && QFile::exists(QDir(pasta).filePath(nome())); ++i) hora = hora.addSecs(1);
  if (QFile::exists(QDir(pasta).filePath(nome())))
    throw Exception(QStringLiteral("O arquivo %1 já existe em %2: gere de novo em um instante.").arg(nome(), pasta));
  return nome();
}

}  // namespace frmVendaPeriodo

TfrmVendaPeriodo::TfrmVendaPeriodo(QWidget* parent)
    : TfrmPeriodoFiscal(QStringLiteral("frmVendaPeriodo"), QStringLiteral("Vendas do Período"), parent) {
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  FormCreate();
}

void TfrmVendaPeriodo::FormCreate() {
  TfTovOkCan::FormCreate();
  dataServidor_ = os::ToQDate(DmTSI().DataServidor());
  DefinePeriodo(QDate(dataServidor_.year(), dataServidor_.month(), 1), dataServidor_);
}

void TfrmVendaPeriodo::btnOKClick() {
  ui::ShowMessage(Gera());
  accept();
}

QString TfrmVendaPeriodo::Gera() {
  TDmTSI& dm = DmTSI();
  TdmEcfVex* ecf = dm.PegaDmEcf();
  const int empresa = ecf->CodEmpresa();
  const QDate inicio = os::ToQDate(calDataInicial->Value()), fim = os::ToQDate(calDataFinal->Value());
  db::Query* paf = ecf->queTGFPAF();
  const QString prefixo =
      menufiscal::PrefixoLaudo(paf && !paf->Eof() ? paf->FieldByName(QStringLiteral("LAUDO")).AsString() : QString());
  ArquivoSintegra.clear();
  ArquivoEFD.clear();

  // The books are regenerated only by a user with the special right of the
  // book generation; otherwise the files come from the books as they are.
  bool a1 = false, a2 = false, a3 = false, a4 = false, especiais = false;
  dm.PegaAcessoForm(QStringLiteral("TfrmGeracao"), a1, a2, a3, a4, especiais);
  LivrosGerados = especiais;
  if (especiais) {
    TfrmGeracao g;
    g.hide();
    g.Silencioso = true;
    g.pesEmp->SetText(QString::number(empresa));
    g.pesEmpDest->SetText(QString::number(empresa));
    g.datIni->SetValue(os::FromQDate(inicio));
    g.datFim->SetValue(os::FromQDate(fim));
    g.chkSaida->setChecked(true);
    g.chkEntrada->setChecked(false);
    g.btnNotasClick();
    g.btnCanceladaClick();
    g.btnFinClick();
    g.btnReducaoZClick();
  }

  sintegra::TOpcoesSintegra s;
  s.Empresa = empresa;
  s.Entradas = false;
  s.Saidas = true;
  s.SubsTrib = true;
  s.ImpFiscal = true;
  s.Reg60D = true;
  s.Inicio = os::FromQDate(inicio);
  s.Fim = os::FromQDate(fim);
  s.Finalidade = 0;
  s.Pasta = Pasta;
  s.Arquivo = frmVendaPeriodo::NomeArquivo(Pasta, prefixo, dataServidor_, false);
  {
    sintegra::TGeradorSintegra gerador(dm, s);
    ArquivoSintegra = gerador.Gera();
  }
  ecf->AssinaArquivoEAD(ArquivoSintegra);

  efd::OpcoesEFD o;
  o.empresa = QString::number(empresa);
  o.uf = QStringLiteral(" TODAS");
  o.inicio = inicio;
  o.fim = fim;
  o.inventario = dataServidor_;
  o.pasta = Pasta;
  o.arquivo = frmVendaPeriodo::NomeArquivo(Pasta, prefixo, dataServidor_, true);
  efd::ValidaFiltros(o);
  efd::PedidoEFD pedido;
  pedido.codemp = empresa;
  pedido.opcoes = o;
  const efd::ResultadoEFD r = efd::ExecutaEFD(dm, pedido);
  if (r.arquivo.isEmpty()) throw Exception(r.mensagem);
  ArquivoEFD = r.arquivo;
  ecf->AssinaArquivoEAD(ArquivoEFD);

  QString texto = QStringLiteral("Geração do arquivo Sintegra (") + QFileInfo(ArquivoSintegra).fileName() +
                  QStringLiteral(") e \n") + QStringLiteral("do arquivo SPED (") + QFileInfo(ArquivoEFD).fileName() +
                  QStringLiteral("), concluída com sucesso! \n") + QStringLiteral("Arquivos gravados em: ") +
                  QDir::toNativeSeparators(Pasta) + QStringLiteral(".");
  if (!LivrosGerados)
    texto += QStringLiteral("\nOs livros fiscais não foram gerados novamente (usuário sem a permissão especial da "
                            "Geração ICMS/IPI): os arquivos vêm dos livros existentes.");
  return texto;
}
