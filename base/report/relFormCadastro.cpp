// The report definition editor's frame and its Título, Detalhes, Ordem,
// Resumo and Segurança pages.
#include "base/report/relFormCadastro.h"

#include <QTabWidget>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/report/dmRelatImpressao.h"
#include "base/report/relFormCadastroPaginas.h"

TrelFormCadastro::TrelFormCadastro(TDmTSI& dm, QWidget* parent)
    : QWidget(parent), dm_(dm), motor_(std::make_unique<TdmRelatImpressao>(dm)) {
  setObjectName(QStringLiteral("relFormCadastro"));
  setWindowTitle(QStringLiteral("Formatador de Relatórios"));
  Paginas = std::make_unique<TPaginasCadastro>();
  auto* l = new QVBoxLayout(this);
  pgcRelatorio = new QTabWidget(this);
  l->addWidget(pgcRelatorio);
}

TrelFormCadastro::~TrelFormCadastro() = default;

void TrelFormCadastro::EditaRelatorio(TTovQuery& definicao, const QString& titulo, bool inserindo,
                                      const QString&, const QString& familia) {
  Definicao = &definicao;
  Inserindo = inserindo;
  Familia = familia;
  setWindowTitle(titulo);
  Pronto = true;
}
void TrelFormCadastro::PreparaGravacao() {}
void TrelFormCadastro::AposGravacao() {}
void TrelFormCadastro::Cancela() {}
void TrelFormCadastro::Executa(bool, bool, bool) {}
void TrelFormCadastro::FechaEditor() { Pronto = false; }
bool TrelFormCadastro::PodeEditarTSIIMP(bool) { return true; }
void TrelFormCadastro::EscolheCamposQuebra(int) {}
QStringList TrelFormCadastro::CamposEscolhidos() const { return {}; }
QStringList TrelFormCadastro::CamposOrdem() const { return {}; }
int TrelFormCadastro::QtdLinhas() const { return 0; }
bool TrelFormCadastro::DistinctMarcado() const { return false; }
void TrelFormCadastro::TelaParaRegistro() {}
void TrelFormCadastro::ValidaDefinicao() {}

TrelFormCadastroMovBanc::TrelFormCadastroMovBanc(TDmTSI& dm, QWidget* parent) : TrelFormCadastro(dm, parent) {
  setWindowTitle(QStringLiteral("Formatador de Relatório para o Movimento Bancário"));
}
void TrelFormCadastroMovBanc::EscolheCamposQuebra(int nivel) { TrelFormCadastro::EscolheCamposQuebra(nivel); }

TrelFormCadastroFinanceiro::TrelFormCadastroFinanceiro(TDmTSI& dm, QWidget* parent)
    : TrelFormCadastroMovBanc(dm, parent) {
  setWindowTitle(QStringLiteral("Formatador de Relatórios do Financeiro"));
}
