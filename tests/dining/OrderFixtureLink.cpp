// The dialog tests build their open orders with the order core's fixture.
#include "order/OrderFixture.cpp"
