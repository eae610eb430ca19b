#include "commercial/partners/folhaFicha.h"

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/servicos/IDmTGF.h"
#include "base/forms/tovr1DB.h"
#include "base/report/relCab.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/DataSet.h"
#include "platform/db/Query.h"
#include "platform/ui/Ampulheta.h"

namespace folhaFicha {

QHash<QString, TFabricaFolha>& Fabricas() {
  static QHash<QString, TFabricaFolha> f;
  return f;
}

}  // namespace folhaFicha

TFolhaFicha::TFolhaFicha(QWidget* dono) : TfrmFichaPai(dono) {}

QString TFolhaFicha::RecusaAcesso(bool cliente, bool fornecedor) {
  TDmTSI* dm = basesForm::Modulo();
  if (!dm) return {};
  if (cliente && !dm->AcessoClientes)
    return QStringLiteral("Este usuário não tem permissão para acessar informações de clientes.");
  if (fornecedor && !dm->AcessoFornecedores)
    return QStringLiteral("Este usuário não tem permissão para acessar informações de fornecedores.");
  return {};
}

void TFolhaFicha::Carrega(bool porMatriz, qint64 matriz, qint64 parceiro) {
  if (carregada_ && porMatriz == porMatriz_ && matriz == matriz_ && parceiro == parceiro_) return;
  // The user's access letters hold for every host of the sheet.
  if (TDmTSI* dm = basesForm::Modulo(); dm && parceiro != 0 && (!dm->AcessoClientes || !dm->AcessoFornecedores)) {
    const QList<QVariantMap> l =
        conv::Linhas(dm->dba, QStringLiteral("SELECT CLIENTE, FORNECEDOR FROM TGFPAR WHERE CODPARC = :CODPARC"),
                     {{QStringLiteral("CODPARC"), conv::Int(parceiro)}});
    if (!l.isEmpty()) {
      const QString recusa = RecusaAcesso(conv::Texto(l.first(), "CLIENTE") == QLatin1String("S"),
                                          conv::Texto(l.first(), "FORNECEDOR") == QLatin1String("S"));
      if (!recusa.isEmpty()) throw Exception(recusa);
    }
  }
  CarregaDados(porMatriz, matriz, parceiro);
  carregada_ = true;
  porMatriz_ = porMatriz;
  matriz_ = matriz;
  parceiro_ = parceiro;
}

void TFolhaFicha::Esquece() { carregada_ = false; }

void TFolhaFicha::Imprime(bool imprimir) {
  db::DataSet* d = FonteDados();
  if (!d) return;
  ui::Ampulheta ampulheta;
  TrelCadBa listagem;
  listagem.ImprimeDataSet(TituloListagem(), *d, imprimir);
}

bool TFolhaFicha::RecebeMensagem(int mensagem, QWidget*) {
  if (mensagem != ui::MSG_IMPRIMIR && mensagem != ui::MSG_VISUALIZAR) return false;
  Protegido([&] { Imprime(mensagem == ui::MSG_IMPRIMIR); });
  return true;
}

QStringList TFolhaFicha::ReescrevePorMatriz(const QStringList& sql, const QString& condicao) {
  QStringList r;
  for (QString linha : sql) {
    if (linha.contains(condicao)) linha.replace(condicao, QStringLiteral("PAR.CODPARCMATRIZ = :CODPARC"));
    linha.remove(QStringLiteral("/*matriz")).remove(QStringLiteral("matriz*/"));
    r << linha;
  }
  return r;
}

void RegistraFolha(const QString& nome, TFabricaFolha fabrica) { folhaFicha::Fabricas().insert(nome, std::move(fabrica)); }
void RemoveFolha(const QString& nome) { folhaFicha::Fabricas().remove(nome); }
bool FolhaRegistrada(const QString& nome) { return folhaFicha::Fabricas().contains(nome); }
QStringList FolhasRegistradas() { return folhaFicha::Fabricas().keys(); }

TFolhaFicha* CriaFolha(const QString& nome, QWidget* dono) {
  const auto it = folhaFicha::Fabricas().constFind(nome);
  return it == folhaFicha::Fabricas().constEnd() ? nullptr : (*it)(dono);
}

QString DescricaoDono(bool porMatriz, qint64 matriz, qint64 parceiro) {
  const qint64 dono = porMatriz ? (matriz == 0 ? parceiro : matriz) : parceiro;
  return (porMatriz ? QStringLiteral(" Matriz: ") : QStringLiteral(" Parceiro: ")) + dmTGF().NomeParceiro(dono);
}
