/*
 * An empty type; GridB.cpp includes this header, which includes nothing itself.
 */
#pragma once
struct GridA {};
