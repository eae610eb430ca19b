#pragma once
// A sale ready to be confirmed end to end, shared by the engine's and the
// header's confirmation tests: the TOP 100 sale 1000 of partner 7 with two
// items in stock, its counter printing the model "VENDA" to a file printer,
// an open cash register, the TOP's e-mail to a local SMTP test server and
// the shared template printer of this test's central module.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "base/dmEmail.h"
#include "base/servicos/IDmNFE.h"
#include "finance/dmTGF.h"
#include "platform/os/SettingsStore.h"
#include "platform/ui/Dialogs.h"
#include "print/frmFuncoesImpressao.h"
#include "tests/base/email_servidorSmtp.h"

template <class Base>
class VendaConfirmavelTest : public Base {
 protected:
  // `prefixoImpressora` names the printer entry of this test program;
  // `topExtra` adds TOP columns.
  void PreparaVenda(const QString& prefixoImpressora, const QVariantMap& topExtra = {}) {
    RegistraDmTGF();
    // The shared template printer belongs to this test's central module (one
    // left by an earlier test would point at a module that is gone).
    if (ExisteFuncoesImpressao()) delete &FuncoesImpressao();
    impressao = std::make_unique<TfrmFuncoesImpressao>(*this->dm);
    this->dm->CodUsuLogado = 6;
    this->dm->EmailUsuLogado = QStringLiteral("loja@empresa.com.br");
    TdmEmail& email = DmEmail(*this->dm);
    email.SMTP.ServidorSMTP = QStringLiteral("127.0.0.1");
    email.SMTP.PortaSMTP = servidor.Porta();
    email.SMTP.SegurancaSMTP = QStringLiteral("N");
    email.SMTP.TipoSMTP = QStringLiteral("N");
    email.TempoLimiteMs = 5000;
    email.MostraMensagens = false;
    // No list of addresses may wait for a person.
    listaAnterior = TfrmFuncoesImpressao::ExecutaListaEmail;
    TfrmFuncoesImpressao::ExecutaListaEmail = [](QDialog&) { return static_cast<int>(ui::mrCancel); };

    // The model's template and the file printer of the counter.
    modelo = pasta.filePath(QStringLiteral("venda.txt"));
    QFile f(modelo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("*** NORUX ***\r\nNOTA DE VENDA\r\n");
    f.close();
    chaveImpressora = prefixoImpressora + QString::number(QCoreApplication::applicationPid());
    os::SettingsStore::WriteString(SecaoImpressora(), chaveImpressora, Saida());

    this->Insere(QStringLiteral("TGFMON"), {{"CODMODNF", 5}, {"DESCRICAO", "VENDA"}, {"CAMINHO", modelo}});
    QVariantMap top{{"BASENUMERACAO", "V"}, {"TIPONUMERACAO", "F"}, {"ATUALEST", "B"}, {"ADIARATUALEST", "S"},
                    {"EMITENOTA", "S"},     {"CODMODNF", 5},        {"ATUALFIN", 0},    {"CUPOMFISCAL", "N"},
                    {"CALCICMS", "G"},      {"PRECIFICA", "N"},     {"TRAVAFIMIMP", "N"}};
    top.insert(topExtra);
    this->TOP(100, QStringLiteral("V"), top);
    this->Contador(QStringLiteral("VENDA"), 1, 41,
                   {{"IMPNOTA", QStringLiteral("REGISTER:") + chaveImpressora},
                    {"TIPOIMPRESSORA", "2"},
                    {"MODNOTAFIS", 5}});
    this->Parceiro(7, {{"EMAIL", "parceiro@x.com.br"}});
    this->Produto(1);
    this->Produto(2);
    this->Nota(1000, 100, QStringLiteral("V"), {{"CODPARC", 7}, {"VLRNOTA", 50.0}});
    this->Item(1000, 1, 1, 3, 10, {{"STATUSNOTA", "P"}});
    this->Item(1000, 2, 2, 4, 5, {{"STATUSNOTA", "P"}});
    for (auto [prod, qtd] : {std::pair{1, 10.0}, std::pair{2, 20.0}})
      this->Insere(QStringLiteral("TGFEST"), {{"CODEMP", 1},
                                              {"CODPROD", prod},
                                              {"CODLOCAL", 0},
                                              {"CONTROLE", " "},
                                              {"CODPARC", 0},
                                              {"STATUSLOTE", "N"},
                                              {"ESTOQUE", qtd},
                                              {"RESERVADO", 0.0}});
    this->Insere(QStringLiteral("TGFCAI"), {{"NUCAIXA", 3}, {"CODUSU", 6}, {"DTABERTURA", this->DtHr(2026, 12, 1)}});
    this->dm->CaixaAberto = 3;
    this->Insere(QStringLiteral("TGFTEM"), {{"CODTIPOPER", 100},
                                            {"SEQUENCIA", 1},
                                            {"TIPO", "F"},
                                            {"EMAIL", "cliente@x.com.br"},
                                            {"MODELO", 5},
                                            {"ATIVO", "S"}});
  }
  // Undoes what PreparaVenda left outside the database.
  void DesfazVenda() {
    os::SettingsStore::DeleteValue(SecaoImpressora(), chaveImpressora);
    TfrmFuncoesImpressao::ExecutaListaEmail = listaAnterior;
    impressao.reset();
    delete dmNFE.data();
    RegistraFabricaDmTGF({});
  }
  static QString SecaoImpressora() { return TfrmFuncoesImpressao::ChaveRegistro() + QStringLiteral("\\Impressora"); }
  QString Saida() const { return pasta.filePath(QStringLiteral("impressora.prn")); }

  QTemporaryDir pasta;
  QString modelo, chaveImpressora;
  std::function<int(QDialog&)> listaAnterior;
  std::unique_ptr<TfrmFuncoesImpressao> impressao;
  ServidorSmtpTeste servidor;
};
